#pragma once

// The development middleware on a thread of its own, as a middleware on
// another machine would be: made, served and destroyed there, so only its
// latency counts in the caller's figures.

#include "devmiddleware/devmiddleware.h"

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

namespace Tillora::Bench {

class MiddlewareThread
{
public:
    using Start = std::function<std::unique_ptr<DevMiddleware::Server>()>;

    explicit MiddlewareThread(const Start &start)
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(&m_context, [this, &start] { m_server = start(); }, Qt::BlockingQueuedConnection);
    }
    ~MiddlewareThread()
    {
        QMetaObject::invokeMethod(&m_context, [this] { m_server.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    DevMiddleware::Server &server() { return *m_server; }
    // Runs on the server's thread and waits for it (the store and tokens are its).
    void run(const std::function<void(DevMiddleware::Server &)> &work)
    {
        QMetaObject::invokeMethod(&m_context, [&] { work(*m_server); }, Qt::BlockingQueuedConnection);
    }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<DevMiddleware::Server> m_server;
};

} // namespace Tillora::Bench
