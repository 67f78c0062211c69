#pragma once
// The rewind: the bus's recent poses, recorded every displayed frame and played back newest
// first, every third pose, with the bus's rigid body frozen.

#include <cstddef>
#include <vector>

#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/ref.hpp"
#include "engine/task.hpp"

namespace kerb {

class TimeLord : public Behaviour {
public:
    /// Recorded poses reserved when the behaviour is made, so that the first minute of
    /// driving (at 60 frames a second) appends without allocating.
    static constexpr std::size_t kReservedPoses = 3600;
    /// Poses skipped per displayed frame of the rewind (every third is shown).
    static constexpr std::size_t kRewindStride = 3;

    TimeLord();

    /// Recording is on: set when the scene starts, cleared during a rewind.
    bool recordMoment = false;
    /// The object recorded and rewound (the bus). When it is unset or not active, the driven
    /// bus (the first active vehicle controller's object) stands in.
    Ref<GameObject> target;

    /// Turns recording on.
    void start() override;
    /// Records one pose while recording is on, paused game clock or not.
    void update() override;

    /// Starts the rewind back along the position record; ignored while one runs. The bus's body
    /// is frozen while it plays and leaves it at rest where the last pose shown put it.
    void startReverse();
    /// Appends `object`'s world position and Euler angles (degrees) when recording is on.
    void RecordTargetsMovementForSeconds(GameObject* object);
    /// Empties the position record. The rotation record keeps only what pairs with it, so
    /// it is emptied too.
    void ClearTargetMovements();
    /// Empties the rotation record.
    void ClearTargetrotation();
    void SetTarget(GameObject* object);

    /// World positions, oldest first (newest first during a rewind).
    const std::vector<Vec3>& getTargetsMovements() const { return targetMovements_; }
    /// World Euler angles in degrees; entry i from the newest pairs with position entry i
    /// from the newest.
    const std::vector<Vec3>& getTargetsrotation() const { return targetrotation_; }
    /// Replace a record (scene data and scripts that set up a record to rewind); the
    /// reserved room stays.
    void set_targetMovements(const std::vector<Vec3>& poses) { targetMovements_.assign(poses.begin(), poses.end()); }
    void set_targetrotation(const std::vector<Vec3>& angles) { targetrotation_.assign(angles.begin(), angles.end()); }
    std::vector<Vec3> targetMovements() const { return targetMovements_; }
    std::vector<Vec3> targetrotation() const { return targetrotation_; }
    /// A rewind is playing.
    bool rewinding() const { return rewinding_; }
    /// Bytes the two records hold reserved (benchmarks).
    std::size_t reserved_bytes() const;

    /// The object recorded now: `target`, or the driven bus standing in for it.
    GameObject* recorded_object();

private:
    Task rewind();
    void set_frozen(bool frozen);
    void trim_rotations();

    Ref<GameObject> stand_in_;  // the driven bus, while `target` is not active
    std::vector<Vec3> targetMovements_;
    std::vector<Vec3> targetrotation_;
    bool rewinding_ = false;
};

}  // namespace kerb
