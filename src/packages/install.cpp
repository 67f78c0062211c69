/*
 * Sets up physics and then fills the engine's single type registry, one call per package. A new
 * package needs both its include and its call here, or its types stay unregistered.
 */
#include "packages/install.hpp"

#include "engine/engine.hpp"
#include "packages/adsdk/adsdk_types.hpp"
#include "packages/consent/consent_types.hpp"
#include "packages/onfoot/character_types.hpp"
#include "packages/onfoot/onfoot_types.hpp"
#include "packages/tween/tween_types.hpp"
#include "packages/ui_kit/ui_kit_types.hpp"
#include "packages/vehicle/vehicle_types.hpp"
#include "packages/waypoints/waypoint_types.hpp"
#include "physics/install.hpp"

namespace kerb {

void install_packages(Engine& engine) {
    install_physics(engine);
    // A reference, so the calls below all add to the engine's own registry.
    TypeRegistry& r = engine.registry();
    // One call per package, each registering its own types.
    register_vehicle_types(r);
    register_character_types(r);
    register_onfoot_types(r);
    register_waypoint_types(r);
    register_tween_types(r);
    register_adsdk_types(r);
    register_consent_types(r);
    register_ui_kit_types(r);
}

}  // namespace kerb
