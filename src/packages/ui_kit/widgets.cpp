/*
 * Builds UI objects in layers: make_widget creates the object and its rectangle, make_panel and
 * make_label add an image or text to that, and make_button joins a panel, a click action and a
 * caption. A WidgetPlace carries the layout and is copied into the rectangle field by field, so
 * changing it afterwards moves nothing.
 */
#include "packages/ui_kit/widgets.hpp"

#include "engine/engine.hpp"

namespace kerb {

WidgetPlace WidgetPlace::fill(float margin) {
    WidgetPlace p;
    p.anchor_min = {0, 0};
    p.anchor_max = {1, 1};
    // The size is added to the anchors' span, so an inset is negative: margin 10 in a parent 200
    // wide gives 200 - 20 = 180.
    p.size = {-2 * margin, -2 * margin};
    return p;
}

WidgetPlace WidgetPlace::at(Vec2 anchor, Vec2 size, Vec2 position, Vec2 pivot) {
    WidgetPlace p;
    // With both anchors at one point the span is zero, so size is the box's full size.
    p.anchor_min = p.anchor_max = anchor;
    p.pivot = pivot;
    p.position = position;
    p.size = size;
    return p;
}

GameObject& make_widget(Engine& engine, GameObject& parent, std::string name, const WidgetPlace& place) {
    GameObject& o = engine.create_object(std::move(name), &parent);
    auto& r = o.add_component<UIRect>();
    r.anchor_min = place.anchor_min;
    r.anchor_max = place.anchor_max;
    r.pivot = place.pivot;
    r.anchored_position = place.position;
    r.size_delta = place.size;
    return o;
}

GameObject& make_panel(Engine& engine, GameObject& parent, std::string name, const WidgetPlace& place, Color color,
                       std::string sprite) {
    GameObject& o = make_widget(engine, parent, std::move(name), place);
    auto& image = o.add_component<Image>();
    image.color = color;
    image.sprite = std::move(sprite);
    return o;
}

Text& make_label(Engine& engine, GameObject& parent, std::string name, const WidgetPlace& place, std::string text,
                 float font_size, Color color, TextAlign align) {
    GameObject& o = make_widget(engine, parent, std::move(name), place);
    auto& t = o.add_component<Text>();
    t.text = std::move(text);
    t.font_size = font_size;
    t.color = color;
    t.alignment = align;
    return t;
}

Button& add_click(GameObject& o, GameObject& target, std::string type, std::string operation, Value argument) {
    auto& b = o.add_component<Button>();
    // The action is appended to the new button's list, so callers can push further ones through
    // the returned reference.
    b.on_click.push_back(Action{ref(&target), std::move(type), std::move(operation), std::move(argument)});
    return b;
}

GameObject& make_button(Engine& engine, GameObject& parent, std::string name, const WidgetPlace& place,
                        std::string caption, Color color, GameObject& target, std::string type, std::string operation,
                        Value argument) {
    GameObject& o = make_panel(engine, parent, std::move(name), place, color, "rounded");
    add_click(o, target, std::move(type), std::move(operation), std::move(argument));
    // The caption is a child filling the button. Its font follows place.size.y, so a height of 80
    // gives 36; that is the real height only where the vertical anchors coincide, as with
    // WidgetPlace::at.
    make_label(engine, o, "Text", WidgetPlace::fill(), std::move(caption), place.size.y * 0.45f);
    return o;
}

}  // namespace kerb
