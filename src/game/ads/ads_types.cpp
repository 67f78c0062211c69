#include "game/ads/ads_types.hpp"

namespace kerb {

void register_ads_types(TypeRegistry&) {}

}  // namespace kerb
