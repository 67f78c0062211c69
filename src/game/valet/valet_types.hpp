#pragma once

namespace kerb {
class TypeRegistry;
/// Registers the hotel valet: "HotelParkingScript", "ParkingboyScript", "Hotelfinallparking".
void register_valet_types(TypeRegistry& registry);
}  // namespace kerb
