// Transform-changed marks: a watched transform is listed once when it or anything above it
// changes, and never when only unwatched transforms change.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/engine.hpp"

using namespace kerb;

namespace {

// Root "Town" > "Street" > "Bay" (watched), a second root "Depot", and "Lamp" beside the bay.
struct Town {
    // The engine has to be declared first: members are initialised in declaration order, and the
    // references below are created through it.
    Engine engine;
    GameObject& town = engine.create_object("Town");
    GameObject& street = engine.create_object("Street", &town);
    GameObject& bay = engine.create_object("Bay", &street);
    GameObject& lamp = engine.create_object("Lamp", &street);
    GameObject& depot = engine.create_object("Depot");
    Town() { bay.transform().watch(); }

    // Drains the engine's list and turns it into names, keeping the list's order. It reads each
    // listed transform's object, so an entry left over from a destroyed object would be followed
    // here.
    std::vector<std::string> take() {
        std::vector<Transform*> moved;
        engine.moved_transforms().take(moved);
        std::vector<std::string> names;
        for (Transform* t : moved) names.push_back(t->object().name());
        return names;
    }
};

// One action on a fresh Town and the names that the next take() must return, in that order.
struct MarkCase {
    const char* name;
    std::function<void(Town&)> act;
    std::vector<std::string> listed;
};

class MovedTransformsCase : public ::testing::TestWithParam<MarkCase> {};

}  // namespace

TEST_P(MovedTransformsCase, ListsExactlyTheWatchedTransformsThatMoved) {
    Town t;
    EXPECT_TRUE(t.take().empty()) << "watching is no move";
    GetParam().act(t);
    EXPECT_EQ(t.take(), GetParam().listed);
    // Taking the list must also reset the flag on the transforms themselves, the unwatched ones
    // included; otherwise a later move could be mistaken for one already listed.
    for (GameObject* o : {&t.town, &t.street, &t.bay, &t.lamp, &t.depot}) EXPECT_FALSE(o->transform().moved());
    EXPECT_TRUE(t.take().empty()) << "taking clears the list";
}

INSTANTIATE_TEST_SUITE_P(
    Marks, MovedTransformsCase,
    ::testing::Values(
        MarkCase{"OwnMovesListItOnce",
                 [](Town& t) {
                     // Three changes of different kinds before one take() must still give a single
                     // entry.
                     t.bay.transform().set_position({1, 0, 0});
                     t.bay.transform().set_local_rotation(quat_from_euler({0, 90, 0}));
                     t.bay.transform().set_local_scale({2, 2, 2});
                 },
                 {"Bay"}},
        MarkCase{"AGrandparentMoveListsIt", [](Town& t) { t.town.transform().translate({0, 0, 5}); }, {"Bay"}},
        MarkCase{"UnwatchedMovesListNothing",
                 [](Town& t) {
                     t.lamp.transform().set_position({3, 0, 0});
                     t.depot.transform().rotate({0, 45, 0});
                 },
                 {}},
        MarkCase{"ReparentingListsItEvenWhenTheLocalPoseStays", [](Town& t) { t.bay.set_parent(&t.depot, false); }, {"Bay"}},
        MarkCase{"AfterReparentingTheOldParentNoLongerCounts",
                 [](Town& t) {
                     t.bay.set_parent(&t.depot, false);
                     // The change of parent is itself a move that lists the bay. Taking it here
                     // leaves the street's move as the only thing the final check can see.
                     t.take();
                     t.street.transform().set_position({0, 9, 0});
                 },
                 {}},
        MarkCase{"AfterReparentingTheNewParentCounts",
                 [](Town& t) {
                     t.bay.set_parent(&t.depot, false);
                     // Without this take the bay would be listed for the change of parent, and the
                     // case would pass even if the new parent's moves went unnoticed.
                     t.take();
                     t.depot.transform().set_position({0, 9, 0});
                 },
                 {"Bay"}},
        MarkCase{"UnwatchingTakesItOffTheList",
                 [](Town& t) {
                     // The mark is already pending when the watch ends, so unwatching has to
                     // withdraw an entry and not merely stop new ones.
                     t.bay.transform().set_position({1, 0, 0});
                     t.bay.transform().unwatch();
                 },
                 {}},
        MarkCase{"WatchesAreCounted",
                 [](Town& t) {
                     // The Town constructor holds one watch already: 1 + 1 - 1 leaves one, so the
                     // street's move still lists the bay. A plain on/off flag would fail here.
                     t.bay.transform().watch();
                     t.bay.transform().unwatch();
                     t.street.transform().set_position({1, 0, 0});
                 },
                 {"Bay"}},
        MarkCase{"EveryWatchedTransformUnderAMoveIsListed",
                 [](Town& t) {
                     t.lamp.transform().watch();
                     t.town.transform().set_position({1, 0, 0});
                 },
                 {"Bay", "Lamp"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MovedTransforms, AMoveAfterTheListWasTakenListsItAgain) {
    Town t;
    t.bay.transform().set_position({1, 0, 0});
    EXPECT_TRUE(t.bay.transform().moved());
    EXPECT_EQ(t.take(), std::vector<std::string>{"Bay"});
    // The second move comes from the parent, so this also shows that the bay can be marked again
    // from above after its first mark was taken.
    t.street.transform().set_position({0, 1, 0});
    EXPECT_EQ(t.take(), std::vector<std::string>{"Bay"});
}

TEST(MovedTransforms, ADestroyedObjectThatUnwatchedLeavesNothingBehind) {
    Town t;
    t.bay.transform().set_position({1, 0, 0});
    t.bay.transform().unwatch();
    // The bay goes with its parent. The frame that follows lets the engine carry out the
    // destruction before the town moves, and a pointer still held to the bay would then surface in
    // take().
    t.engine.destroy(t.street);
    t.engine.frame(1.0 / 60.0);
    t.town.transform().set_position({0, 0, 1});
    EXPECT_TRUE(t.take().empty());
}
