// The engine's voices: sources bound on first play, their settings, play and stop.
#include <cmath>
#include <cstring>

#include "base/diag/log.h"
#include "oslayer/openal/alengine_internal.h"
#include "oslayer/openal/alvoice_internal.h"

AlVoice* AlEngine::CreateVoice(AlData* data, bool is3d) {
    std::lock_guard<std::mutex> hold(lock_);
    auto* v = new AlVoice;
    v->data = data;
    ++data->refs;
    // OpenAL places only mono buffers in space, so a stereo sound asked for in 3D becomes a plain
    // 2D voice, and SetPosition and SetDistances then do nothing.
    v->is3d = is3d && data->channels == 1;
    s_->voices.push_back(v);
    return v;
}

// Needs the lock held and the context current. The settings stay in the voice, so a later Bind can
// give them to a new source.
void AlEngine::Unbind(AlVoice* v) {
    if (!v->source) return;
    alSourceStop(v->source);
    // Emptying the source frees its slice buffers for reuse, and OpenAL allows this only once the
    // source has stopped.
    alSourcei(v->source, AL_BUFFER, 0);
    alDeleteSources(1, &v->source);
    v->source = 0;
    --s_->sources;
    for (const AlSlice& slice : v->queued) v->spare.push_back(slice.buffer);
    v->queued.clear();
}

// Gives the voice a source and lays its stored settings on it, since setters called earlier had no
// source to reach. Needs the lock and the current context.
bool AlEngine::Bind(AlVoice* v) {
    if (v->source) return true;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Clears any older error, so that the check below speaks for alGenSources alone.
        alGetError();
        alGenSources(1, &v->source);
        if (alGetError() == AL_NO_ERROR && v->source) break;
        v->source = 0;
        if (attempt) {
            LOG_ONCE_A(1, "AlEngine::Bind(): no free source (%u in use)", s_->sources);
            return false;
        }
        // Out of sources: take back those of voices that have ended.
        for (AlVoice* other : s_->voices) {
            // For a started ring wantPlay, not the source state, tells whether it is still going,
            // so it keeps its source.
            if (!other->source || (other->data->ring && other->wantPlay)) continue;
            ALint state = 0;
            alGetSourcei(other->source, AL_SOURCE_STATE, &state);
            // Paused sources are left alone, as they hold the place to resume from. The search
            // does not stop at the first find, so one pass frees all ended voices.
            if (state == AL_STOPPED || state == AL_INITIAL) Unbind(other);
        }
    }
    ++s_->sources;
    const ALuint source = v->source;
    if (v->is3d) {
        alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
        alSourcef(source, AL_ROLLOFF_FACTOR, s_->rolloff);
        alSourcef(source, AL_REFERENCE_DISTANCE, v->minDistance);
        alSourcef(source, AL_MAX_DISTANCE, v->maxDistance);
        const float mirrored[3] = {-v->position[0], v->position[1], v->position[2]};
        alSourcefv(source, AL_POSITION, mirrored);
    } else {
        // Fixed to the listener and without rolloff, so that neither movement nor distance changes
        // a 2D sound.
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
        // Stereo sounds play their channels as they are.
        if (v->data->channels == 2) alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
        ApplyPan(v);
    }
    alSourcef(source, AL_PITCH, v->pitch);
    ApplyGain(v);
    return true;
}

void AlEngine::DestroyVoice(AlVoice* v) {
    AlData* data = v->data;
    {
        std::lock_guard<std::mutex> hold(lock_);
        const AlSelected selected(s_->context);
        Unbind(v);
        // Unbind has just moved the queued buffers to the spare list, so this deletes both kinds.
        if (!v->spare.empty()) alDeleteBuffers(ALsizei(v->spare.size()), v->spare.data());
        std::erase(s_->voices, v);
        delete v;
    }
    // Called after the block because ReleaseData takes the same lock, which a thread cannot take
    // twice. The pointer was copied above since the voice is gone by now.
    ReleaseData(data);
}

void AlEngine::Play(AlVoice* v, bool loop, bool rewind) {
    std::lock_guard<std::mutex> hold(lock_);
    const AlSelected selected(s_->context);
    v->loop = loop;
    if (!Bind(v)) return;
    if (!v->data->ring) {
        ALint state = 0, held = 0;
        alGetSourcei(v->source, AL_SOURCE_STATE, &state);
        alGetSourcei(v->source, AL_BUFFER, &held);
        // OpenAL refuses a new buffer on a playing or paused source, and one already holding the
        // right buffer needs none.
        if (state != AL_PLAYING && state != AL_PAUSED && ALuint(held) != v->data->buffer)
            alSourcei(v->source, AL_BUFFER, ALint(v->data->buffer));
        alSourcei(v->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        // alSourcePlay restarts a source that is already playing, so without rewind a playing
        // voice is left alone.
        if (rewind || state != AL_PLAYING) alSourcePlay(v->source);
        return;
    }
    if (v->wantPlay && !rewind) return;  // already playing: only the loop flag changes
    // Slices left from before are taken off first, or they would be heard ahead of the new start.
    alSourceStop(v->source);
    alSourcei(v->source, AL_BUFFER, 0);
    for (const AlSlice& slice : v->queued) v->spare.push_back(slice.buffer);
    v->queued.clear();
    // Without rewind the cursor stays where Stop put it.
    if (rewind) v->feed = 0;
    v->feeding = true;
    v->wantPlay = true;
    PumpVoice(v);
}

void AlEngine::Stop(AlVoice* v) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!v->source) return;
    const AlSelected selected(s_->context);
    if (v->data->ring) {
        ALint offset = 0;
        alGetSourcei(v->source, AL_BYTE_OFFSET, &offset);
        // The read cursor runs ahead of what is heard, by the slices queued. It is set back to the
        // playing byte: a front slice at 900 and an offset of 300 in a ring of 1000 give 200. This
        // must come before alSourceStop, which resets the offset.
        if (!v->queued.empty()) v->feed = (v->queued.front().start + uint32_t(offset)) % v->data->bytes.size();
        v->wantPlay = false;
        v->feeding = false;
        alSourceStop(v->source);
        alSourcei(v->source, AL_BUFFER, 0);
        for (const AlSlice& slice : v->queued) v->spare.push_back(slice.buffer);
        v->queued.clear();
        return;
    }
    // A pause keeps the offset, so that Play can resume from it.
    alSourcePause(v->source);
}

void AlEngine::SetLoop(AlVoice* v, bool loop) {
    std::lock_guard<std::mutex> hold(lock_);
    v->loop = loop;
    // AL_LOOPING on a ring's source would repeat the queued slices instead of the ring, so only
    // the voice's flag changes.
    if (!v->source || v->data->ring) return;
    const AlSelected selected(s_->context);
    alSourcei(v->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

bool AlEngine::IsPlaying(AlVoice* v) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!v->source) return false;
    const AlSelected selected(s_->context);
    if (v->data->ring) {
        // Pumped first, so that the answer does not wait for the feeder's next round.
        PumpVoice(v);
        return v->wantPlay;
    }
    ALint state = 0;
    alGetSourcei(v->source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

bool AlEngine::IsLooping(AlVoice* v) {
    std::lock_guard<std::mutex> hold(lock_);
    return v->loop;
}

uint32_t AlEngine::Position(AlVoice* v) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!v->source) return v->data->ring ? v->feed : 0;
    const AlSelected selected(s_->context);
    ALint offset = 0;
    if (!v->data->ring) {
        alGetSourcei(v->source, AL_BYTE_OFFSET, &offset);
        return uint32_t(offset);
    }
    // The offset counts from the front slice, so both are read after the pump, which may change
    // the queue.
    PumpVoice(v);
    if (v->queued.empty()) return v->feed;
    alGetSourcei(v->source, AL_BYTE_OFFSET, &offset);
    // The sum is made in 64 bits so that it cannot wrap before the remainder is taken.
    return uint32_t((uint64_t(v->queued.front().start) + uint32_t(offset)) % v->data->bytes.size());
}

uint32_t AlEngine::VoiceRate(const AlVoice* v) const { return v->data->rate; }

void AlEngine::ApplyGain(AlVoice* v) {
    if (!v->source) return;
    float gain = v->gain;
    // The stored gain is untouched, so the sound returns when it comes back in range. With a
    // maximum of 10, a voice 12 away (144 > 100) is silent and one at exactly 10 is not. The
    // default maximum squared overflows to infinity, so it mutes nothing.
    if (v->is3d && v->muteAtMax) {
        const float dx = v->position[0] - s_->listener[0], dy = v->position[1] - s_->listener[1],
                    dz = v->position[2] - s_->listener[2];
        if (dx * dx + dy * dy + dz * dz > v->maxDistance * v->maxDistance) gain = 0.0f;
    }
    alSourcef(v->source, AL_GAIN, gain);
}

void AlEngine::ApplyPan(AlVoice* v) {
    if (!v->source || v->is3d || v->data->channels != 1) return;
    // Listener-relative: +x is the listener's right in OpenAL's own frame.
    const float at[3] = {v->pan, 0.0f, -std::sqrt(1.0f - v->pan * v->pan)};
    alSourcefv(v->source, AL_POSITION, at);
}

void AlEngine::SetGain(AlVoice* v, float gain) {
    std::lock_guard<std::mutex> hold(lock_);
    const AlSelected selected(s_->context);
    v->gain = gain;
    ApplyGain(v);
}

void AlEngine::SetPan(AlVoice* v, float pan) {
    std::lock_guard<std::mutex> hold(lock_);
    const AlSelected selected(s_->context);
    // Beyond 1 either way, ApplyPan would take the root of a negative number.
    v->pan = pan < -1 ? -1 : pan > 1 ? 1 : pan;
    ApplyPan(v);
}

void AlEngine::SetPitch(AlVoice* v, float pitch) {
    std::lock_guard<std::mutex> hold(lock_);
    const AlSelected selected(s_->context);
    // OpenAL accepts only a positive pitch, so zero or less falls back to normal speed.
    v->pitch = pitch > 0 ? pitch : 1.0f;
    if (v->source) alSourcef(v->source, AL_PITCH, v->pitch);
}

void AlEngine::SetPosition(AlVoice* v, const float position[3]) {
    std::lock_guard<std::mutex> hold(lock_);
    // A 2D voice uses the source position for its pan, which must not be overwritten.
    if (!v->is3d) return;
    const AlSelected selected(s_->context);
    memcpy(v->position, position, sizeof(v->position));
    if (v->source) {
        const float mirrored[3] = {-position[0], position[1], position[2]};
        alSourcefv(v->source, AL_POSITION, mirrored);
    }
    // The move may have crossed the maximum distance, which decides the mute.
    ApplyGain(v);
}

void AlEngine::SetDistances(AlVoice* v, float minDistance, float maxDistance) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!v->is3d) return;
    const AlSelected selected(s_->context);
    v->minDistance = minDistance;
    v->maxDistance = maxDistance;
    if (v->source) {
        alSourcef(v->source, AL_REFERENCE_DISTANCE, minDistance);
        alSourcef(v->source, AL_MAX_DISTANCE, maxDistance);
    }
    ApplyGain(v);
}

void AlEngine::SetMuteAtMax(AlVoice* v, bool mute) {
    std::lock_guard<std::mutex> hold(lock_);
    const AlSelected selected(s_->context);
    // Kept for 2D voices as well, though ApplyGain heeds it only in 3D.
    v->muteAtMax = mute;
    ApplyGain(v);
}
