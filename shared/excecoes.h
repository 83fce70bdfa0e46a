// The library's handler of exceptions that escape its own event handlers (a button, a timer, a
// data event). Until the host hands over its session the platform's plain message box shows
// them; afterwards the error dialog does.
#pragma once

#include <QObject>
#include <exception>
#include <functional>

namespace velta {

/// Ends an action silently after the operator was already told why (a warning he has seen): the
/// handler below shows nothing for it.
class EAbort : public std::exception {
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};

using ManipuladorExcecao = std::function<void(QObject *sender, const std::exception &e)>;

void DefinirManipuladorExcecao(ManipuladorExcecao manipulador);
/// Shows an exception through the installed handler; never throws.
void TratarExcecao(QObject *sender, const std::exception &e);
/// The message of an exception: the station's own text, or what() of others.
QString MensagemExcecao(const std::exception &e);

/// Runs an event handler; an exception that escapes it goes to the handler above.
template <typename F>
void Protegido(QObject *sender, F &&f)
{
    try {
        f();
    } catch (const std::exception &e) {
        TratarExcecao(sender, e);
    }
}

} // namespace velta
