/*
 * Fills a type registry with the engine's built-in components, tying each text name to a C++ type
 * and its members. The two base types go in first, then audio, meshes and their renderers, UI,
 * camera, animation, flare, 3D text and light. Each chain starts with an `add` and hangs members
 * on the type just added: `field` takes a data member, `property` a getter and setter pair, and
 * `op` a method to be called by name. The mesh and mesh renderer types are added by their own
 * functions, called from here with the same registry.
 */
#include "engine/engine_types.hpp"

#include "engine/animator.hpp"
#include "engine/audio.hpp"
#include "engine/camera.hpp"
#include "engine/lens_flare.hpp"
#include "engine/light.hpp"
#include "engine/mesh.hpp"
#include "engine/mesh_renderer.hpp"
#include "engine/registry.hpp"
#include "engine/text_3d.hpp"
#include "engine/ui.hpp"

namespace kerb {

void register_engine_types(TypeRegistry& r) {
    // Component names itself as its own second type argument, since it is the root and has no
    // parent to give. `enabled` is registered on this entry alone, through its setter, so a write
    // by name runs the same code as a C++ call.
    r.add<Component, Component>("Component").property("enabled", &Component::enabled, &Component::set_enabled);
    r.add<Behaviour, Component>("Behaviour");

    // The strings are literals separate from the C++ names, so renaming a member leaves its
    // registered name as it was: "clip" reaches `clip_name` and `set_clip_name`. "Play" and "Stop"
    // are the only operations registered directly in this function.
    r.add<AudioSource>("AudioSource")
        .property("clip", &AudioSource::clip_name, &AudioSource::set_clip_name)
        .field("volume", &AudioSource::volume)
        .field("loop", &AudioSource::loop)
        .field("playOnAwake", &AudioSource::play_on_awake)
        .field("pitch", &AudioSource::pitch)
        .field("group", &AudioSource::group)
        .field("spatialBlend", &AudioSource::spatial_blend)
        .field("minDistance", &AudioSource::min_distance)
        .field("maxDistance", &AudioSource::max_distance)
        .op("Play", &AudioSource::play)
        .op("Stop", &AudioSource::stop);
    r.add<AudioListener>("AudioListener");

    register_mesh_types(r);
    register_mesh_renderer_types(r);

    r.add<Canvas>("Canvas").field("sortOrder", &Canvas::sort_order);
    // The registered type name need not match the class: UIRect is looked up as "RectTransform",
    // as ScrollView is as "ScrollRect" and Text3D as "TextMesh".
    r.add<UIRect>("RectTransform")
        .field("anchorMin", &UIRect::anchor_min)
        .field("anchorMax", &UIRect::anchor_max)
        .field("pivot", &UIRect::pivot)
        .field("anchoredPosition", &UIRect::anchored_position)
        .field("sizeDelta", &UIRect::size_delta);
    r.add<Image>("Image")
        .field("color", &Image::color)
        .field("sprite", &Image::sprite)
        .field("fillMethod", &Image::fill_method)
        .field("raycastTarget", &Image::raycast_target)
        .property("fillAmount", &Image::fill_amount, &Image::set_fill_amount);
    r.add<Text>("Text")
        .field("text", &Text::text)
        .field("fontSize", &Text::font_size)
        .field("color", &Text::color)
        .field("alignment", &Text::alignment)
        .field("supportRichText", &Text::rich_text)
        .field("bold", &Text::bold)
        .field("raycastTarget", &Text::raycast_target);
    r.add<Button>("Button")
        .field("interactable", &Button::interactable)
        .field("onClick", &Button::on_click);
    r.add<EventTrigger>("EventTrigger")
        .field("pointerDown", &EventTrigger::pointer_down)
        .field("pointerUp", &EventTrigger::pointer_up)
        .field("drag", &EventTrigger::drag)
        .field("pointerClick", &EventTrigger::pointer_click);
    // The range, whole-number and value entries go through setters, while `fillRect` is written
    // straight to its member.
    r.add<Slider>("Slider")
        .property("minValue", &Slider::min_value, &Slider::set_min_value)
        .property("maxValue", &Slider::max_value, &Slider::set_max_value)
        .property("wholeNumbers", &Slider::whole_numbers, &Slider::set_whole_numbers)
        .property("value", &Slider::value, &Slider::set_value)
        .field("fillRect", &Slider::fill_rect);
    r.add<ScrollView>("ScrollRect")
        .field("content", &ScrollView::content)
        .field("horizontal", &ScrollView::horizontal)
        .field("vertical", &ScrollView::vertical);
    // "backgroundColor" is bound to `clear_color`, so searching the class for the registered name
    // will not find it.
    r.add<Camera>("Camera")
        .field("fieldOfView", &Camera::field_of_view)
        .field("nearClipPlane", &Camera::near_clip)
        .field("farClipPlane", &Camera::far_clip)
        .field("depth", &Camera::depth)
        .field("backgroundColor", &Camera::clear_color);
    r.add<Animator>("Animator").property("speed", &Animator::speed, &Animator::set_speed);
    r.add<LensFlare>("LensFlare").field("brightness", &LensFlare::brightness).field("color", &LensFlare::color);
    r.add<Text3D>("TextMesh")
        .field("text", &Text3D::text)
        .field("characterSize", &Text3D::character_size)
        .field("color", &Text3D::color)
        .field("anchor", &Text3D::anchor);
    r.add<Light>("Light")
        .field("color", &Light::color)
        .field("intensity", &Light::intensity)
        .field("ambientColor", &Light::ambient_color);
}

}  // namespace kerb
