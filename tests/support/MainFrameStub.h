#pragma once
// A test window on one of the shell's window layers (TMainFrameBase, the
// workflow, the tools, the session, the connection): the layers serve a part
// of IMainFrame and the program's window the rest, so a library's tests put
// TMainFrameStub<Layer> under their window. Every operation the layer serves
// goes to it; every other one raises EToDo naming the operation, so a test
// that reaches an operation of the program's window says which.
//
//   class TestToolsWindow : public TMainFrameStub<TMainFrameTools> { ... };
//
// The program's window has no such layer: it serves every operation itself.
#include "UMainFrameIntf.h"
#include "UAppExceptions.h"

#include <type_traits>
#include <utility>

namespace mainframestub {

// The class that last declared the operation of function type F: a pointer
// to member keeps it in its type.
template <class F, class C>
C opOwner(F C::*);

} // namespace mainframestub

template <class Base>
class TMainFrameStub : public Base {
public:
    template <class... A>
    explicit TMainFrameStub(A&&... args)
        : Base(std::forward<A>(args)...)
    {
    }

#define KIOSK_MAINFRAME_OP(Policy, Result, Name, Params, Args)                                                  \
    Result Name Params override                                                                                 \
    {                                                                                                           \
        using Owner = decltype(mainframestub::opOwner<Result Params>(&Base::Name));                             \
        if constexpr (std::is_same_v<Owner, IMainFrame>)                                                        \
            throw EToDo(QStringLiteral("test window: IMainFrame." #Name " is served by the program's window")); \
        else                                                                                                    \
            return Base::Name Args;                                                                             \
    }
#include "UMainFrameIntfOps.h"
#undef KIOSK_MAINFRAME_OP
};
