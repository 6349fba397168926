/*
 * Runs a callback on a worker thread while a local event loop keeps the calling thread's windows
 * painting, then joins the thread.
 */
#include "Unit_WaitFor.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>

namespace ostrel {

void WaitFor(const std::function<void()>& Work, QWidget* Parent, const QString& Label, int ShowAfterMs)
{
    std::atomic<bool> Done{false};
    std::thread Worker([&] {
        Work();
        Done = true;
    });
    std::unique_ptr<QProgressDialog> Progress;
    if (Parent) {
        // No "Cancel": what the work reads is bounded, and half of it would be of no use.
        Progress = std::make_unique<QProgressDialog>(Label, QString(), 0, 0, Parent);
        Progress->setObjectName("ProgressWait");
        Progress->setAccessibleName(Label);
        Progress->setWindowTitle("Ostrel");
        Progress->setWindowModality(Qt::WindowModal);
        Progress->setMinimumDuration(ShowAfterMs);
        Progress->setValue(0);
    }
    QEventLoop Wait;
    QTimer Poll;
    // The worker only sets a flag; this tick ends the loop on the calling thread. If the work ends
    // between the check below and exec, the next tick still sees it.
    QObject::connect(&Poll, &QTimer::timeout, &Wait, [&] {
        if (Done)
            Wait.quit();
    });
    Poll.start(25);
    if (!Done)
        Wait.exec(QEventLoop::ExcludeUserInputEvents);
    Worker.join();
}

}  // namespace ostrel
