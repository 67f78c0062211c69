#pragma once
// The advertising folder's entry in the type registry.

namespace kerb {

class TypeRegistry;

/// Registers the ad service, `AdsPluginScript`, with its scene fields, operations and
/// class-wide values.
void register_ads_types(TypeRegistry& registry);

}  // namespace kerb
