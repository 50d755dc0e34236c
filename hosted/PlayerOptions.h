#pragma once

#include <QByteArray>

// How the players reach the outside: where their audio goes and which certificate authority
// their streams may trust besides the system's. Read once where the program starts and handed
// down, so that nothing below reads the environment and a test says what it wants in code.
struct PlayerOptions
{
    // A gst-launch bin description the audio goes to instead of autoaudiosink (such as
    // "fakesink sync=true", or a WAV writer that captures what would be heard); empty for
    // autoaudiosink.
    QByteArray audioSink;
    // The same for the wake-up chime; empty to use audioSink.
    QByteArray chimeSink;
    // A certificate file trusted besides the system's for https streams (stations behind a
    // private certificate authority); empty for the system's alone.
    QByteArray streamCaFile;

    // Options whose audio (the chime's too) goes to `sink`, and nothing else set.
    static PlayerOptions WithAudioSink(const QByteArray& sink)
    {
        PlayerOptions options;
        options.audioSink = sink;
        return options;
    }
};
