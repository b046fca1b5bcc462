#pragma once

// Two-part event handlers (code and object) and the event types built on them.

#include "../text/Namespace.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace zan::inline ZAN_RT_NS {

/// Generic code pointer: the code part of a handler, cast back to its real type to be called.
using TCodePointer = void (*)();

/// A handler as a pair: the code to call and the object it is called on. The handler counts as
/// assigned when Code is set, whatever Data holds. Holder keeps a bound callable alive when the
/// handler was made from a lambda; Data then points into it.
struct TMethod {
  TCodePointer Code = nullptr;  ///< The code part; null: not assigned.
  void* Data = nullptr;         ///< The object part, passed to the code.
  std::shared_ptr<void> Holder; ///< Keeps a callable bound by TEvent::From alive.

  /// Whether the code part is set.
  [[nodiscard]] bool Assigned() const noexcept { return Code != nullptr; }
  friend bool operator==(const TMethod& A, const TMethod& B) noexcept {
    return A.Code == B.Code && A.Data == B.Data;
  }
};

/// One argument of an event on its way to the handler. A string argument is carried as a view
/// or as the caller's own string, and the handler's by-value parameter is built from it in
/// place: from a view it is the one copy made, from a string it is moved. Other arguments
/// pass as they are.
template <class A> class TEventArg {
public:
  /// Carries Value.
  TEventArg(A Value) : FValue(static_cast<A&&>(Value)) {}
  /// Hands the value on to the handler.
  decltype(auto) Take() { return static_cast<A&&>(FValue); }

private:
  A FValue;
};

/// A string argument that lies in a larger text, which may be read past the argument's end
/// up to ReadableEnd: the handler's string is then copied in blocks of a fixed size.
struct TTextArg {
  std::string_view Text;   ///< The argument.
  const char* ReadableEnd; ///< Where the bytes that may be read after Text.data() end.
};

/// A string argument, carried as a view or as the caller's string.
template <> class TEventArg<std::string> {
public:
  /// The caller's own string, moved into the handler's parameter.
  TEventArg(std::string&& S) noexcept : FView(S), FOwn(&S) {}
  /// A string the caller keeps: copied once, for the handler.
  TEventArg(const std::string& S) noexcept : FView(S) {}
  /// A view: copied once, for the handler.
  TEventArg(std::string_view S) noexcept : FView(S) {}
  /// A C string: copied once, for the handler.
  TEventArg(const char* S) noexcept : FView(S) {}
  /// A view into a text readable past it: copied once, for the handler.
  TEventArg(TTextArg S) noexcept : FView(S.Text), FReadableEnd(S.ReadableEnd) {}
  /// A prvalue: it initialises a by-value parameter directly. Inline in every thunk: as a
  /// call it would cost about as much as the copy of a short string it makes.
  [[gnu::always_inline]] std::string Take() {
    // Most event strings are short: a copy of a whole block, cut to size, costs a few moves
    // where a copy of the exact size calls memcpy. A view readable past its end is never the
    // caller's own string: that case is tested first, as the parser's strings all come so.
    if (FReadableEnd != nullptr) {
      const std::size_t N = FView.size(),
                        Room = static_cast<std::size_t>(FReadableEnd - FView.data());
      if (N <= 15 && Room >= 15) return CopyBlock<15>(FView.data(), N);
      if (N <= 31 && Room >= 31) return CopyBlock<31>(FView.data(), N);
      if (N <= 63 && Room >= 63) return CopyBlock<63>(FView.data(), N);
    } else if (FOwn != nullptr) {
      return std::string(std::move(*FOwn));
    }
    return std::string(FView);
  }

private:
  // The first N bytes of the Size bytes at P (N <= Size), as one named result: built in place.
  template <std::size_t Size> static std::string CopyBlock(const char* P, std::size_t N) {
    std::string S(P, Size);
    S.erase(N);
    return S;
  }

  std::string_view FView;
  std::string* FOwn = nullptr;
  const char* FReadableEnd = nullptr;
};

/// A typed event property. Handlers are bound as
///   Ev = Ev.Bind<&TMyForm::HandleTag>(&Form);   // member function of an application object
///   Ev = Ev.Bind<&FreeHandler>();               // free function: object part null
///   Ev = Ev.From([&](TObject*, std::string) {}); // any callable, kept alive by the event
template <class... Args> class TEvent {
public:
  /// Arguments pass through the thunk as TEventArg, so that the handler's by-value string
  /// parameters are built in place (see TEventArg).
  using TThunk = void (*)(void* Data, TEventArg<Args>&... AArgs);

  TEvent() = default;
  /// An unassigned event, as from nullptr.
  TEvent(std::nullptr_t) noexcept {}
  /// An event with the handler M.
  explicit TEvent(TMethod M) : FMethod(std::move(M)) {}

  /// A handler that calls the member function Member on Object.
  template <auto Member, class T> [[nodiscard]] static TEvent Bind(T* Object) {
    TEvent E;
    E.FMethod.Code = reinterpret_cast<TCodePointer>(&MemberThunk<Member, T>);
    E.FMethod.Data = Object;
    return E;
  }

  /// A handler that calls the free function Function (object part null).
  template <auto Function> [[nodiscard]] static TEvent Bind() {
    TEvent E;
    E.FMethod.Code = reinterpret_cast<TCodePointer>(&FunctionThunk<Function>);
    return E;
  }

  /// A handler that calls Callable, kept alive by the event and its copies.
  template <class F> [[nodiscard]] static TEvent From(F&& Callable) {
    using TCallable = std::decay_t<F>;
    auto Held = std::make_shared<TCallable>(std::forward<F>(Callable));
    TEvent E;
    E.FMethod.Code = reinterpret_cast<TCodePointer>(&CallableThunk<TCallable>);
    E.FMethod.Data = Held.get();
    E.FMethod.Holder = std::move(Held);
    return E;
  }

  /// Whether a handler is assigned.
  [[nodiscard]] bool Assigned() const noexcept { return FMethod.Assigned(); }
  /// The same as Assigned().
  explicit operator bool() const noexcept { return Assigned(); }

  /// Calls the handler; the caller checks Assigned first. A string argument may be given as a
  /// view: the handler's parameter is then built from it directly.
  void operator()(TEventArg<Args>... AArgs) const {
    const auto Thunk = reinterpret_cast<TThunk>(FMethod.Code);
    if (FMethod.Holder) {
      // A handler may reassign its own event while it runs: the callable stays alive until
      // the call returns.
      const std::shared_ptr<void> Keep = FMethod.Holder;
      Thunk(Keep.get(), AArgs...);
    } else {
      Thunk(FMethod.Data, AArgs...);
    }
  }

  /// The handler as a code and object pair.
  [[nodiscard]] const TMethod& Method() const noexcept { return FMethod; }
  /// Assigns the handler M.
  void SetMethod(TMethod M) { FMethod = std::move(M); }
  /// Unassigns the handler.
  void Clear() noexcept { FMethod = TMethod{}; }

private:
  // Direct calls, not std::invoke: a prvalue argument then initialises the parameter itself.
  template <auto Member, class T> static void MemberThunk(void* Data, TEventArg<Args>&... AArgs) {
    (static_cast<T*>(Data)->*Member)(AArgs.Take()...);
  }
  template <auto Function> static void FunctionThunk(void*, TEventArg<Args>&... AArgs) {
    Function(AArgs.Take()...);
  }
  template <class TCallable> static void CallableThunk(void* Data, TEventArg<Args>&... AArgs) {
    (*static_cast<TCallable*>(Data))(AArgs.Take()...);
  }

  TMethod FMethod;
};

class TObject;
/// An event that only says who sent it, such as TStringList::OnChange.
using TNotifyEvent = TEvent<TObject*>;

} // namespace zan::inline ZAN_RT_NS
