#pragma once

// The programs' application object. Qt lets no exception cross its event loop, so every event
// is delivered inside a guard here: an exception that escapes an event handler, slot or timer
// reaches the application's exception event instead of ending the process.

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>

namespace framework {

// What the exception event receives: the object the event was for and the exception.
using TExceptionEvent = std::function<void(QObject *sender, const std::exception &error)>;

class TKvApplication : public QApplication
{
    Q_OBJECT
public:
    TKvApplication(int &argc, char **argv);
    ~TKvApplication() override;

    bool notify(QObject *receiver, QEvent *event) override;

    // The application-wide exception event (one handler; binding replaces the previous one).
    // Without a handler the default display shows the message.
    static void SetOnException(TExceptionEvent handler);
    static TExceptionEvent OnException();

    // Reports one exception the way the event loop does: silent aborts are dropped, then the
    // bound handler or the default display.
    static void HandleException(QObject *sender, const std::exception &error);
    // The default display: the message through the dialog presenter, under the program's name.
    static void ShowException(const std::exception &error);
};

// The class name an exception is reported under: our exception classes carry the names users
// and the job table know (EDatabaseError, EResolveException, ...), so the dynamic type's own
// name without its namespaces serves; the standard library's types report as the base class
// "Exception", except the memory shortage ("EOutOfMemory").
QString ExceptionClassName(const std::exception &error);

// Silent aborts (class EAbort of any layer) end an action without a message.
bool IsSilentAbort(const std::exception &error);

// The message of an exception as a text (exceptions carry UTF-8).
QString ExceptionMessage(const std::exception &error);

} // namespace framework
