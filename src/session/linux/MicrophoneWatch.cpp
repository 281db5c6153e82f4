#include "session/linux/MicrophoneWatch.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

#include <QSet>

#include <cstring>

// One listing: the sources first, then the source outputs counted against them; both on
// libpulse's thread, reported once at the end.
struct MicrophoneWatch::Listing
{
    MicrophoneWatch *watch;
    // Sources that only echo what a sink plays (a speaker's monitor): recording from those is
    // a level meter, a visualiser or a screen recorder's desktop audio, never a call.
    QSet<uint32_t> monitors;
    bool recording = false;
};

namespace {

bool isMonitor(const pa_source_info &source)
{
    if (source.monitor_of_sink != PA_INVALID_INDEX)
        return true;
    static constexpr char suffix[] = ".monitor";
    const std::size_t length = source.name ? std::strlen(source.name) : 0;
    return length >= sizeof suffix - 1
           && std::strcmp(source.name + length - (sizeof suffix - 1), suffix) == 0;
}

} // namespace

MicrophoneWatch::MicrophoneWatch(QString server, qint64 ownPid, QObject *parent)
    : QObject(parent),
      m_server(std::move(server)),
      m_ownPid(QByteArray::number(ownPid >= 0 ? ownPid : QCoreApplication::applicationPid()))
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, &MicrophoneWatch::connectServer);

    m_loop = pa_threaded_mainloop_new();
    if (m_loop && pa_threaded_mainloop_start(m_loop) == 0) {
        connectServer();
    } else if (m_loop) {
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }
}

MicrophoneWatch::~MicrophoneWatch()
{
    if (!m_loop)
        return;
    disconnectServer();
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

void MicrophoneWatch::connectServer()
{
    disconnectServer();
    pa_threaded_mainloop_lock(m_loop);
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Palvora");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "palvora");
    m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "Palvora", props);
    pa_proplist_free(props);
    bool failed = !m_context;
    if (m_context) {
        pa_context_set_state_callback(
            m_context, [](pa_context *, void *self) { static_cast<MicrophoneWatch *>(self)->onState(); },
            this);
        // Any stream that came, went or changed (corked, moved): count them all again; there
        // are a handful at most.
        pa_context_set_subscribe_callback(
            m_context,
            [](pa_context *, pa_subscription_event_type_t, uint32_t, void *self) {
                static_cast<MicrophoneWatch *>(self)->list();
            },
            this);
        const QByteArray server = m_server.toLocal8Bit();
        // No autospawn: a break reminder must not start a sound server where there is none.
        failed = pa_context_connect(m_context, server.isEmpty() ? nullptr : server.constData(),
                                    PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0;
    }
    pa_threaded_mainloop_unlock(m_loop);
    if (failed)
        apply(SessionState::Known::Unknown, true);
}

void MicrophoneWatch::disconnectServer()
{
    pa_threaded_mainloop_lock(m_loop);
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    pa_threaded_mainloop_unlock(m_loop);
}

void MicrophoneWatch::onState()
{
    switch (pa_context_get_state(m_context)) {
    case PA_CONTEXT_READY: {
        // Sources too: a stream counts by the source it records from.
        pa_operation *op = pa_context_subscribe(
            m_context,
            pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT | PA_SUBSCRIPTION_MASK_SOURCE),
            nullptr, nullptr);
        if (op)
            pa_operation_unref(op);
        list();
        break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        QMetaObject::invokeMethod(
            this, [this] { apply(SessionState::Known::Unknown, true); }, Qt::QueuedConnection);
        break;
    default:
        break;
    }
}

void MicrophoneWatch::list()
{
    // Static, so the callbacks below reach them without captures (libpulse takes plain
    // function pointers).
    static constexpr auto finish = [](Listing *state, SessionState::Known now) {
        MicrophoneWatch *watch = state->watch;
        delete state;
        QMetaObject::invokeMethod(watch, [watch, now] { watch->apply(now, false); },
                                  Qt::QueuedConnection);
    };
    static constexpr auto onOutput = [](pa_context *, const pa_source_output_info *info, int eol,
                                        void *data) {
        auto *state = static_cast<Listing *>(data);
        if (eol == 0 && info) {
            const char *pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
            // A corked stream records nothing (a paused recorder, a muted call's idle stream).
            if (!info->corked && !state->monitors.contains(info->source)
                && !(pid && state->watch->m_ownPid == pid))
                state->recording = true;
            return;
        }
        finish(state, eol < 0 ? SessionState::Known::Unknown
                              : (state->recording ? SessionState::Known::Yes
                                                  : SessionState::Known::No));
    };
    static constexpr auto onSource = [](pa_context *context, const pa_source_info *info, int eol,
                                        void *data) {
        auto *state = static_cast<Listing *>(data);
        if (eol == 0 && info) {
            if (isMonitor(*info))
                state->monitors.insert(info->index);
            return;
        }
        if (eol < 0) {
            finish(state, SessionState::Known::Unknown);
            return;
        }
        pa_operation *op = pa_context_get_source_output_info_list(context, onOutput, state);
        if (op)
            pa_operation_unref(op);
        else
            finish(state, SessionState::Known::Unknown);
    };
    auto *listing = new Listing{this, {}, false};
    pa_operation *op = pa_context_get_source_info_list(m_context, onSource, listing);
    if (op)
        pa_operation_unref(op);
    else
        delete listing;
}

void MicrophoneWatch::apply(SessionState::Known now, bool failed)
{
    if (failed) {
        ++m_failures;
        m_retry.start();
    }
    if (now != m_inUse) {
        m_inUse = now;
        Q_EMIT inUseChanged();
    }
}
