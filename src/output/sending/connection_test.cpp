/*
 * Tries out a send target in the background and words the result for the user. The check blocks a
 * thread made for it alone, and the answer is queued back to the receiver's thread.
 */
#include "output/sending/connection_test.h"

#include <QPointer>
#include <QThread>
#include <atomic>

#include "output/sending/make_transport.h"

namespace quorvel {

void test_connection(const SendTarget& target, QObject& receiver,
                     std::function<void(std::optional<SendFailure>)> done) {
    QPointer<QObject> answer_to(&receiver);
    QThread* thread = QThread::create([target, answer_to, done = std::move(done)] {
        static const std::atomic<bool> never{false};
        std::optional<SendFailure> failure;
        {
            // The inner block destroys the transport on this thread, before the answer is posted.
            std::unique_ptr<Transport> transport = make_transport(target);
            failure = transport->check(never);
        }
        if (answer_to)
            QMetaObject::invokeMethod(
                answer_to, [done, failure] { done(failure); }, Qt::QueuedConnection);
    });
    // Nobody waits for the thread, so its object deletes itself once it has finished.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

std::string connection_test_text(const SendTarget& target,
                                 const std::optional<SendFailure>& failure) {
    if (!failure) return "接続できました: " + make_transport(target)->describe();
    return "接続できませんでした: " + failure_text(*failure);
}

}  // namespace quorvel
