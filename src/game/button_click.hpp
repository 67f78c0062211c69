#pragma once
// The click of the screens that do not use the sound cue service: the audio source of the
// scene object named "buttonclick", looked up at the moment of the click.

namespace kerb {

class Engine;

/// Starts the "buttonclick" object's audio source (cutting off a click still playing). Silent
/// when the scene has no such object or it carries no audio source.
void play_button_click(Engine& engine);

}  // namespace kerb
