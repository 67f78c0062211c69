/*
 * Maps the registered names of the three valet behaviours to their C++ members, so the strings
 * must be kept in step with any text that uses them. The wait flags and object references are
 * registered as fields. The timing and turning constants are not, so changing them means changing
 * the code.
 */
#include "game/valet/valet_types.hpp"

#include "engine/registry.hpp"
#include "game/valet/hotel_parking_script.hpp"
#include "game/valet/hotelfinallparking.hpp"
#include "game/valet/parkingboy_script.hpp"
#include "physics/rigidbody.hpp"

namespace kerb {

void register_valet_types(TypeRegistry& r) {
    // Here `car1` to `car4` are references to rigid bodies, while the final bay uses the same four
    // names for whole game objects. `PlayerParkingPostionTransform` is registered as an operation
    // although `update` also calls it; run at any other time, it does nothing unless the fill is
    // exactly 1.
    r.add<HotelParkingScript, Behaviour>("HotelParkingScript")
        .field("parkingimage", &HotelParkingScript::parkingimage)
        .field("isparkingtrue", &HotelParkingScript::isparkingtrue)
        .field("car1", &HotelParkingScript::car1)
        .field("car2", &HotelParkingScript::car2)
        .field("car3", &HotelParkingScript::car3)
        .field("car4", &HotelParkingScript::car4)
        .field("parkingimageobject", &HotelParkingScript::parkingimageobject)
        .field("exitcarbutton", &HotelParkingScript::exitcarbutton)
        .field("hotelparkingpath", &HotelParkingScript::hotelparkingpath)
        .field("hotelparkingobjectivedialouge", &HotelParkingScript::hotelparkingobjectivedialouge)
        .field("parkingboypath", &HotelParkingScript::parkingboypath)
        .op("PlayerParkingPostionTransform", &HotelParkingScript::PlayerParkingPostionTransform)
        .op("OKhotelparkingobjectivedialougeclicked", &HotelParkingScript::OKhotelparkingobjectivedialougeclicked);
    // `keychange` is not among the operations: it is a coroutine, started by
    // `parkingboyokbuttonclicked`. `parkingboyscripthandler` is registered under the same spelling
    // that the delayed call passes to `invoke`.
    r.add<ParkingboyScript, Behaviour>("ParkingboyScript")
        .field("fakeparkingboy", &ParkingboyScript::fakeparkingboy)
        .field("parkingboyoriginal", &ParkingboyScript::parkingboyoriginal)
        .field("myplayer", &ParkingboyScript::myplayer)
        .field("parkingboydialouge", &ParkingboyScript::parkingboydialouge)
        .field("parkingboycamerapivot", &ParkingboyScript::parkingboycamerapivot)
        .field("parkingboypath", &ParkingboyScript::parkingboypath)
        .field("finalparkingpath", &ParkingboyScript::finalparkingpath)
        .field("parkingboyoriginalcom", &ParkingboyScript::parkingboyoriginalcom)
        .field("arrow", &ParkingboyScript::arrow)
        .field("parkingcharacters", &ParkingboyScript::parkingcharacters)
        .field("parkingcamera", &ParkingboyScript::parkingcamera)
        .field("maincamerahandle", &ParkingboyScript::maincamerahandle)
        .field("businessmankey", &ParkingboyScript::businessmankey)
        .field("valletboykey", &ParkingboyScript::valletboykey)
        .op("parkingboyokbuttonclicked", &ParkingboyScript::parkingboyokbuttonclicked)
        .op("parkingboyscripthandler", &ParkingboyScript::parkingboyscripthandler);
    // No operations are registered, since this bay is driven wholly by its trigger callbacks and
    // `update`. The `car` fields supply the bodies to freeze and the `com` fields the camera
    // targets to turn, matched by bus number.
    r.add<Hotelfinallparking, Behaviour>("Hotelfinallparking")
        .field("parkingimage", &Hotelfinallparking::parkingimage)
        .field("Isfinalparking", &Hotelfinallparking::Isfinalparking)
        .field("car1", &Hotelfinallparking::car1)
        .field("car2", &Hotelfinallparking::car2)
        .field("car3", &Hotelfinallparking::car3)
        .field("car4", &Hotelfinallparking::car4)
        .field("car1com", &Hotelfinallparking::car1com)
        .field("car2com", &Hotelfinallparking::car2com)
        .field("car3com", &Hotelfinallparking::car3com)
        .field("car4com", &Hotelfinallparking::car4com);
}

}  // namespace kerb
