#pragma once
// The advertising folder's entry in the type registry.

namespace kerb {

class TypeRegistry;

/// Registers the advertising folder's behaviours. None yet: the level screens reach the ad
/// service through AdsAccess, and the service registers here when it lands.
void register_ads_types(TypeRegistry& registry);

}  // namespace kerb
