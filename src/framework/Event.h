#pragma once

#include "Namespace.h"

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace zan::inline ZAN_RT_NS {

// Generic code pointer: the code part of a handler, cast back to its real type to be called.
using TCodePointer = void (*)();

// A handler as a pair: the code to call and the object it is called on. The handler counts as
// assigned when Code is set, whatever Data holds. Holder keeps a bound callable alive when the
// handler was made from a lambda; Data then points into it.
struct TMethod {
  TCodePointer Code = nullptr;
  void* Data = nullptr;
  std::shared_ptr<void> Holder;

  [[nodiscard]] bool Assigned() const noexcept { return Code != nullptr; }
  friend bool operator==(const TMethod& A, const TMethod& B) noexcept {
    return A.Code == B.Code && A.Data == B.Data;
  }
};

// A typed event property. Handlers are bound as
//   Ev = Ev.Bind<&TMyForm::HandleTag>(&Form);   // member function of an application object
//   Ev = Ev.Bind<&FreeHandler>();               // free function: object part null
//   Ev = Ev.From([&](TObject*, std::string) {}); // any callable, kept alive by the event
template <class... Args> class TEvent {
public:
  // Arguments pass through the thunk by reference: the handler's by-value parameters are
  // then the only copies made after the caller's.
  using TThunk = void (*)(void* Data, Args&&... AArgs);

  TEvent() = default;
  TEvent(std::nullptr_t) noexcept {}
  explicit TEvent(TMethod M) : FMethod(std::move(M)) {}

  template <auto Member, class T> [[nodiscard]] static TEvent Bind(T* Object) {
    TEvent E;
    E.FMethod.Code = reinterpret_cast<TCodePointer>(&MemberThunk<Member, T>);
    E.FMethod.Data = Object;
    return E;
  }

  template <auto Function> [[nodiscard]] static TEvent Bind() {
    TEvent E;
    E.FMethod.Code = reinterpret_cast<TCodePointer>(&FunctionThunk<Function>);
    return E;
  }

  template <class F> [[nodiscard]] static TEvent From(F&& Callable) {
    using TCallable = std::decay_t<F>;
    auto Held = std::make_shared<TCallable>(std::forward<F>(Callable));
    TEvent E;
    E.FMethod.Code = reinterpret_cast<TCodePointer>(&CallableThunk<TCallable>);
    E.FMethod.Data = Held.get();
    E.FMethod.Holder = std::move(Held);
    return E;
  }

  [[nodiscard]] bool Assigned() const noexcept { return FMethod.Assigned(); }
  explicit operator bool() const noexcept { return Assigned(); }

  // Calls the handler; the caller checks Assigned first.
  void operator()(Args... AArgs) const {
    const auto Thunk = reinterpret_cast<TThunk>(FMethod.Code);
    if (FMethod.Holder) {
      // A handler may reassign its own event while it runs: the callable stays alive until
      // the call returns.
      const std::shared_ptr<void> Keep = FMethod.Holder;
      Thunk(Keep.get(), std::forward<Args>(AArgs)...);
    } else {
      Thunk(FMethod.Data, std::forward<Args>(AArgs)...);
    }
  }

  [[nodiscard]] const TMethod& Method() const noexcept { return FMethod; }
  void SetMethod(TMethod M) { FMethod = std::move(M); }
  void Clear() noexcept { FMethod = TMethod{}; }

private:
  template <auto Member, class T> static void MemberThunk(void* Data, Args&&... AArgs) {
    std::invoke(Member, static_cast<T*>(Data), std::forward<Args>(AArgs)...);
  }
  template <auto Function> static void FunctionThunk(void*, Args&&... AArgs) {
    std::invoke(Function, std::forward<Args>(AArgs)...);
  }
  template <class TCallable> static void CallableThunk(void* Data, Args&&... AArgs) {
    std::invoke(*static_cast<TCallable*>(Data), std::forward<Args>(AArgs)...);
  }

  TMethod FMethod;
};

class TObject;
using TNotifyEvent = TEvent<TObject*>;

} // namespace zan::inline ZAN_RT_NS
