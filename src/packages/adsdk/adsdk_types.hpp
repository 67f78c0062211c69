#pragma once
// The ads network's entry in the type registry.

namespace kerb {

class TypeRegistry;

/// Registers the network's behaviour ("MobileAds"), whose operations the drawn ads' buttons call.
void register_adsdk_types(TypeRegistry& registry);

}  // namespace kerb
