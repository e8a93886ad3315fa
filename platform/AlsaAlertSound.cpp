#include "platform/AlsaAlertSound.h"

#include <algorithm>
#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <optional>

namespace brisfold {

namespace {

// The calls of libasound the alert makes. The library is opened with the first play rather than
// linked: loaded at start it held about 0.3 MB resident in a program that may go hours without an
// alert. It stays open once loaded.
struct AlsaCalls
{
    decltype(snd_lib_error_set_handler) *setErrorHandler = nullptr;
    decltype(snd_pcm_open) *open = nullptr;
    decltype(snd_pcm_nonblock) *nonblock = nullptr;
    decltype(snd_pcm_set_params) *setParams = nullptr;
    decltype(snd_pcm_writei) *writei = nullptr;
    decltype(snd_pcm_recover) *recover = nullptr;
    decltype(snd_pcm_drop) *drop = nullptr;
    decltype(snd_pcm_drain) *drain = nullptr;
    decltype(snd_pcm_close) *close = nullptr;
    decltype(snd_config_update_free_global) *freeConfig = nullptr;
};

template <typename Function> bool resolve(void *library, const char *name, Function *&function)
{
    function = reinterpret_cast<Function *>(dlsym(library, name));
    return function != nullptr;
}

// Nothing where the library is missing: the machine plays nothing, as without a sound device.
const AlsaCalls *alsaCalls()
{
    static const std::optional<AlsaCalls> calls = []() -> std::optional<AlsaCalls> {
        void *library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return std::nullopt;
        AlsaCalls c;
        if (resolve(library, "snd_lib_error_set_handler", c.setErrorHandler) &&
            resolve(library, "snd_pcm_open", c.open) && resolve(library, "snd_pcm_nonblock", c.nonblock) &&
            resolve(library, "snd_pcm_set_params", c.setParams) &&
            resolve(library, "snd_pcm_writei", c.writei) && resolve(library, "snd_pcm_recover", c.recover) &&
            resolve(library, "snd_pcm_drop", c.drop) && resolve(library, "snd_pcm_drain", c.drain) &&
            resolve(library, "snd_pcm_close", c.close) &&
            resolve(library, "snd_config_update_free_global", c.freeConfig))
            return c;
        dlclose(library);
        return std::nullopt;
    }();
    return calls ? &*calls : nullptr;
}

// ALSA writes its errors to stderr; a machine without a sound device stays quiet. The handler is
// the process's (the thread-local one is not declared for C++ in Debian 12's headers); the alert is
// the program's only use of ALSA.
void discardAlsaError(const char *, int, const char *, int, const char *, ...) {}

// Short writes, so that closing the program is not held up by a sound being played.
constexpr int writesPerSecond = 20;
constexpr unsigned latencyMicroseconds = 100'000;

} // namespace

AlsaAlertSound::AlsaAlertSound(const QByteArray &wav)
    : sound_(readPcmWav(wav))
{}

AlsaAlertSound::~AlsaAlertSound()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

void AlsaAlertSound::play()
{
    if (!sound_)
        return;
    std::lock_guard lock(mutex_);
    if (playing_)
        return;
    requested_ = true;
    if (!worker_.joinable())
        worker_ = std::thread(&AlsaAlertSound::run, this);
    wake_.notify_one();
}

void AlsaAlertSound::waitUntilIdle()
{
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !requested_ && !playing_; });
}

void AlsaAlertSound::run()
{
    if (const AlsaCalls *alsa = alsaCalls())
        alsa->setErrorHandler(discardAlsaError);
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return requested_ || stopping_; });
        if (stopping_)
            break;
        requested_ = false;
        playing_ = true;
        lock.unlock();
        playOnce();
        lock.lock();
        playing_ = false;
        idle_.notify_all();
    }
    requested_ = false;
    idle_.notify_all();
}

void AlsaAlertSound::playOnce() const
{
    const AlsaCalls *calls = alsaCalls();
    if (calls == nullptr)
        return;
    const AlsaCalls &alsa = *calls;
    snd_pcm_t *pcm = nullptr;
    // Opened without blocking: a device held by another program must not hold the worker.
    if (alsa.open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) == 0) {
        if (alsa.nonblock(pcm, 0) == 0 &&
            alsa.setParams(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                           static_cast<unsigned>(sound_->channels), static_cast<unsigned>(sound_->sampleRate),
                           1, latencyMicroseconds) == 0) {
            const qsizetype frameBytes = 2 * sound_->channels;
            const snd_pcm_uframes_t chunk =
                static_cast<snd_pcm_uframes_t>(sound_->sampleRate / writesPerSecond);
            const char *next = sound_->samples.constData();
            snd_pcm_uframes_t left = static_cast<snd_pcm_uframes_t>(sound_->frames());
            while (left > 0 && !stopping_) {
                snd_pcm_sframes_t written = alsa.writei(pcm, next, std::min(left, chunk));
                if (written < 0)
                    written = alsa.recover(pcm, static_cast<int>(written), 1);
                if (written < 0)
                    break;
                next += written * frameBytes;
                left -= static_cast<snd_pcm_uframes_t>(written);
            }
            if (stopping_)
                alsa.drop(pcm);
            else
                alsa.drain(pcm);
        }
        alsa.close(pcm);
    }
    // The parsed configuration would stay in memory until the next alert, seconds away at best.
    alsa.freeConfig();
}

} // namespace brisfold
