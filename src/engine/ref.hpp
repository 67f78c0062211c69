#pragma once
// Weak references to scene objects and components that know when their target is gone.

#include <memory>

namespace kerb {

/// Shared by an object or component and every reference to it; cleared when the target is
/// destroyed.
struct LifeToken {
    bool alive = true;
};

/// A reference held across frames. `get()` yields nullptr once the target has been destroyed,
/// so a stale reference never dangles. Copyable; compares by target.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target, std::shared_ptr<LifeToken> token) : ptr_(target), token_(std::move(token)) {
        if (!ptr_) token_.reset();
    }
    /// From any object or component (anything with `life_token()`).
    template <class U>
    static Ref from(U* target) {
        if (!target) return {};
        return Ref(static_cast<T*>(target), target->life_token());
    }
    /// Conversion between reference types of related classes.
    template <class U>
    Ref(const Ref<U>& other) : ptr_(other.get()), token_(ptr_ ? other.token() : nullptr) {}

    T* get() const { return token_ && token_->alive ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    const std::shared_ptr<LifeToken>& token() const { return token_; }
    void reset() {
        ptr_ = nullptr;
        token_.reset();
    }

    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }

private:
    T* ptr_ = nullptr;
    std::shared_ptr<LifeToken> token_;
};

/// Makes a reference to any object or component.
template <class T>
Ref<T> ref(T* target) {
    return Ref<T>::from(target);
}

}  // namespace kerb
