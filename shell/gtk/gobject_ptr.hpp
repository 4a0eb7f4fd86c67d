// Owners for GObject references and signal connections, so nothing is unreffed or disconnected
// by hand.
#pragma once

#include <glib-object.h>

#include <utility>

namespace shell::gtk {

// Holds one strong reference.
template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  // Takes over a reference the caller owns (a "transfer full" return).
  static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
  // Adds a reference of its own to an object the caller does not own.
  static GObjectPtr retain(T* object) {
    if (object) g_object_ref(object);
    return GObjectPtr(object);
  }
  GObjectPtr(const GObjectPtr& other) : object_(other.object_) {
    if (object_) g_object_ref(object_);
  }
  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GObjectPtr() {
    if (object_) g_object_unref(object_);
  }
  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit GObjectPtr(T* object) : object_(object) {}
  T* object_ = nullptr;
};

// One signal connection, disconnected when the owner goes (if the instance still lives).
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, gulong id) : instance_(instance), id_(id) {
    g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
  }
  SignalConnection(SignalConnection&& other) noexcept { *this = std::move(other); }
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      disconnect();
      if (other.instance_) {
        g_object_remove_weak_pointer(G_OBJECT(other.instance_), &other.instance_);
        instance_ = std::exchange(other.instance_, nullptr);
        id_ = std::exchange(other.id_, 0);
        g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
      }
    }
    return *this;
  }
  ~SignalConnection() { disconnect(); }
  void disconnect() {
    if (instance_) {
      g_signal_handler_disconnect(instance_, id_);
      g_object_remove_weak_pointer(G_OBJECT(instance_), &instance_);
      instance_ = nullptr;
    }
  }

 private:
  gpointer instance_ = nullptr;
  gulong id_ = 0;
};

// Connects a member-free callback; `data` must outlive the connection.
template <class Callback>
SignalConnection connect(gpointer instance, const char* signal, Callback callback, gpointer data) {
  return SignalConnection(instance, g_signal_connect(instance, signal, G_CALLBACK(callback), data));
}

}  // namespace shell::gtk
