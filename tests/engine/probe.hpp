#pragma once
// A behaviour that writes every life-cycle call it gets into a shared journal, so tests can
// assert the order of calls.

#include <string>
#include <vector>

#include "engine/engine.hpp"

namespace kerb::test {

using Journal = std::vector<std::string>;

class Probe : public Behaviour {
public:
    Journal* journal = nullptr;
    std::string id;
    std::function<void(Probe&)> on_update_hook;
    std::function<void(Probe&)> on_application_pause_hook;

    void note(const std::string& what) {
        if (journal) journal->push_back(id + "." + what);
    }
    void awake() override { note("awake"); }
    void on_enable() override { note("on_enable"); }
    void start() override { note("start"); }
    void fixed_update() override { note("fixed_update"); }
    void update() override {
        note("update");
        if (on_update_hook) on_update_hook(*this);
    }
    void late_update() override { note("late_update"); }
    void on_disable() override { note("on_disable"); }
    void on_destroy() override { note("on_destroy"); }
    void on_application_pause(bool paused) override {
        note(paused ? "application_pause" : "application_resume");
        if (on_application_pause_hook) on_application_pause_hook(*this);
    }
    void Ping() { note("Ping"); }
};

/// Adds an object with a probe. The object is held inactive while the probe is attached, so
/// the journal catches the probe's first calls too.
inline Probe& add_probe(Engine& e, Journal& j, const std::string& id, GameObject* parent = nullptr, bool active = true) {
    GameObject& o = e.create_object(id, parent);
    o.set_active(false);
    Probe& p = o.add_component<Probe>();
    p.journal = &j;
    p.id = id;
    o.set_active(active);
    return p;
}

inline int count(const Journal& j, const std::string& entry) {
    int n = 0;
    for (auto& s : j) n += s == entry;
    return n;
}

inline std::ptrdiff_t index_of(const Journal& j, const std::string& entry) {
    for (std::size_t i = 0; i < j.size(); ++i)
        if (j[i] == entry) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

inline void register_probe(Engine& e) { e.registry().add<Probe, Behaviour>("Probe").op("Ping", &Probe::Ping); }

}  // namespace kerb::test
