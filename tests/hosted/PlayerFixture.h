#pragma once

#include "hosted/MediaPlayer.h"
#include "support/TempFolder.h"
#include "support/TestStreams.h"
#include "support/Wait.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

// Shared by the playback tests: the encoded test streams (made once per suite), a temporary
// working folder per test, and players built with a chosen audio sink.
class PlayerFixture : public WithTestStreams
{
protected:
    static constexpr int kStartTimeoutMs = 5000;
    static constexpr QByteArrayView kPacedSink = "fakesink sync=true";

    static const TestStreams& Streams() { return *s_streams; }

    // A player whose audio goes to `sink` (empty: the default sink), trusting `streamCaFile`
    // besides the system's authorities.
    static std::unique_ptr<MediaPlayer> MakePlayer(QByteArrayView sink,
                                                   const QString& streamCaFile = QString())
    {
        PlayerOptions options;
        options.audioSink = sink.toByteArray();
        options.streamCaFile = streamCaFile.toLocal8Bit();
        auto player = MediaPlayer::Create(options);
        EXPECT_NE(player, nullptr);
        return player;
    }

    // Runs the event loop for `ms` so late signals would show up.
    static void Settle(int ms) { QTest::qWait(ms); }

    TempFolder m_folder;
};
