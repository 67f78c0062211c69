#pragma once
// The level's follow camera: the package's three views plus a front view from a point on the
// bus, and a button that steps through the four.

#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "packages/vehicle/follow_camera.hpp"

namespace kerb {

/// On an object the level's camera may follow: the smooth-follow and orbit views keep this
/// distance and height from it instead of the camera's own (a figure on foot is seen closer
/// than a bus).
class FollowFraming : public Component {
public:
    /// Metres above the followed object (default 2.2).
    float height = 2.2f;
    /// Metres behind it (default 5).
    float distance = 5.0f;
};

class BusCamera : public FollowCamera {
public:
    /// The game's front view.
    static constexpr int kFront = 3;
    /// Metres the smooth-follow camera keeps above the surface under it, whatever its height.
    static constexpr float kGroundClearance = 1.0f;

    /// The front view's point on the driven bus (scene data); the target itself when unset.
    Ref<GameObject> targetfrontPOS;

    /// Steps the view backwards: smooth follow, fixed, front, orbit, smooth follow...
    void CameraButtonClicked();

    void late_update() override;

    /// Where the front view sits: `targetfrontPOS`, or the same point on the followed bus when
    /// the scene's point belongs to another bus, or the target itself; nullptr without a target.
    GameObject* front_point() const;

private:
    // A camera zone may set a height below the bus (looking up at it over a jump): a camera that
    // low stops short of the ground or the ramp under it rather than looking out from inside.
    void keep_above_ground();
};

}  // namespace kerb
