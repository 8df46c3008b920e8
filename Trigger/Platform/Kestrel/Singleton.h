#pragma once
/// @file Singleton.h
/// @brief The one-instance-per-process template of the detector utility library.

namespace Kestrel {

/// Gives the one instance of T: a function-local static built on the first call
/// under the run time's guard and destroyed at normal process end.
/// T makes its constructor private and befriends Singleton<T>.
template <class T>
class Singleton {
 public:
  /// The one T, constructed on the first call.
  static T& GetInstance() {
    static T instance;
    return instance;
  }

  Singleton(const Singleton&) = delete;
  Singleton& operator=(const Singleton&) = delete;

 protected:
  Singleton() = default;
  virtual ~Singleton() = default;
};

}  // namespace Kestrel
