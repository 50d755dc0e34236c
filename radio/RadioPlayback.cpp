#include "radio/RadioPlayback.h"

#include "app/AnsiText.h"
#include "directory/ChannelDirectory.h"
#include "directory/ContentServer.h"
#include "directory/LocalFiles.h"
#include "hosted/MediaPlayer.h"
#include "radio/EvenLoudness.h"
#include "radio/NowPlaying.h"
#include "radio/Options.h"
#include "radio/StreamKeeper.h"

#include <QLoggingCategory>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

Q_LOGGING_CATEGORY(lcPlayback, "wavelark.playback")

RadioPlayback::RadioPlayback(ChannelDirectory& directory, const ContentServer& server,
                             MessageSink showMessage, PlayerOptions options, QObject* parent)
    : QObject(parent), m_directory(directory), m_server(server),
      m_showMessage(std::move(showMessage)), m_options(std::move(options))
{
    // Fetches that lost to a newer request end within about a second; a few threads keep a
    // burst of requests from queueing behind them.
    m_fetchers.setMaxThreadCount(4);
}

RadioPlayback::~RadioPlayback()
{
    CancelFetch();
    DropEarlyEntry();
    m_cancelAvailability->store(true);
    m_fetchers.waitForDone();
    // The keeper may still report the end of a reconnect while it stops; nothing may reach
    // this object's watchers once its members are being destroyed.
    if (m_keeper)
        disconnect(m_keeper.get(), nullptr, this, nullptr);
    if (m_player)
        disconnect(m_player.get(), nullptr, this, nullptr);
    m_evenLoudness.reset();
    m_keeper.reset();
    m_player.reset();
}

bool RadioPlayback::CreatePlayer()
{
    m_evenLoudness.reset();
    m_keeper.reset();
    m_player = MediaPlayer::Create(m_options);
    if (!m_player)
        return false;
    m_player->SetUserAgent(m_server.UserAgent());
    connect(m_player.get(), &MediaPlayer::StreamTitleChanged, this, [this](const QString& title) {
        // A title still in flight from a stream that was just stopped is stale.
        if (m_isPlaying)
            SetStreamTitle(CleanStreamTitle(title));
    });
    m_player->SetTimeShift(Options::Value(Options::kTimeShift, true).toBool());
    connect(m_player.get(), &MediaPlayer::TimeShiftChanged, this, &RadioPlayback::TimeShiftChanged);
    connect(m_player.get(), &MediaPlayer::Seeked, this, &RadioPlayback::Seeked);
    m_keeper = std::make_unique<StreamKeeper>(*m_player, m_server.UserAgent());
    connect(m_keeper.get(), &StreamKeeper::ReconnectingChanged, this,
            &RadioPlayback::ReconnectingChanged);
    m_evenLoudness = std::make_unique<EvenLoudness>(*this, *m_player);
    return true;
}

void RadioPlayback::SetReconnectTimer(std::unique_ptr<ReconnectTimer> timer)
{
    if (m_keeper)
        m_keeper->SetTimer(std::move(timer));
}

bool RadioPlayback::IsReconnecting() const
{
    return m_keeper && m_keeper->IsReconnecting();
}

void RadioPlayback::StopKeeping()
{
    if (m_keeper)
        m_keeper->Stop();
}

QString RadioPlayback::SelectedChannelText() const
{
    return DecodeText(m_directory.Encoding(), m_selectedChannelName);
}

int RadioPlayback::Choose(const QByteArray& name, PlayMode mode) const
{
    const int index = ChooseChannel(m_directory.Channels(), name, mode, m_clock);
    if (index < 0)
        qCInfo(lcPlayback) << "nothing to play: no channel can be chosen";
    return index;
}

int RadioPlayback::EntryNumberOf(int recordIndex) const
{
    return m_directory.Channels().records[static_cast<size_t>(recordIndex)].position + 1;
}

quint64 RadioPlayback::NewRequest()
{
    StopKeeping();
    CancelFetch();
    return ++m_request;
}

void RadioPlayback::CancelFetch()
{
    if (m_cancelFetch)
        m_cancelFetch->store(true);
    m_cancelFetch.reset();
}

std::optional<QFuture<QByteArray>> RadioPlayback::TakeEarlyEntry(int recordIndex)
{
    if (!m_earlyEntry)
        return std::nullopt;
    EarlyEntry early = *std::exchange(m_earlyEntry, std::nullopt);
    // Only the availability answer tells whether the early guess is what is chosen.
    if (m_directory.IsAvailabilityPending() || early.recordIndex != recordIndex ||
        early.folder != m_directory.Package().PackageFolderAddress) {
        early.cancel->store(true);
        return std::nullopt;
    }
    qCInfo(lcPlayback) << "the stream file fetched beside the availability is used";
    m_cancelFetch = early.cancel;
    return early.address;
}

void RadioPlayback::DropEarlyEntry()
{
    if (m_earlyEntry)
        m_earlyEntry->cancel->store(true);
    m_earlyEntry.reset();
}

void RadioPlayback::FetchAddressThen(int recordIndex, quint64 request,
                                     std::function<void(const QByteArray& address)> play)
{
    ++m_waiting;
    std::optional<QFuture<QByteArray>> fetched = TakeEarlyEntry(recordIndex);
    if (!fetched) {
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        m_cancelFetch = cancel;
        // Copies: the fetch runs on a worker while the window thread goes on.
        fetched = QtConcurrent::run(
            &m_fetchers, [folder = m_directory.Package().PackageFolderAddress, server = m_server,
                          n = EntryNumberOf(recordIndex), cancel] {
                return cancel->load() ? QByteArray()
                                      : FetchEntryText(folder, server, n, cancel.get());
            });
    }
    fetched->then(this, [this, request, play = std::move(play)](const QByteArray& address) {
        --m_waiting;
        if (IsSuperseded(request))
            return;
        // The message shows and the answer plays (or stops what played) at once.
        if (address.isEmpty() && m_showMessage)
            m_showMessage(QByteArray(kChannelInfoUnavailableMessage));
        play(address);
    });
}

void RadioPlayback::PlayChannel(const QByteArray& name, PlayMode mode)
{
    if (name.isEmpty() || m_shutDown)
        return;
    PlayChosen(name, mode, false);
}

void RadioPlayback::PlayWhenOffered(const QByteArray& name, PlayMode mode)
{
    AskForOffer(name, mode);
    if (!m_directory.IsAvailabilityPending()) {
        // Nothing to ask, or the answer is already in.
        PlayChannel(name, mode);
        return;
    }
    m_startChoice = StartChoice{name, mode};
}

void RadioPlayback::AskForOffer(const QByteArray& name, PlayMode mode)
{
    if (m_offerAsked)
        return;
    m_offerAsked = true;
    const QByteArray address = m_directory.BeginAvailability();
    if (address.isEmpty())
        return;
    // Not a request of its own: anything the user chooses before the answer comes wins.
    const quint64 request = m_request;
    ++m_waiting;
    // Each answer is handed over on its own: the availability as soon as it comes, the early
    // stream file whenever a choice takes it.
    auto flags = std::make_shared<QPromise<QByteArray>>();
    flags->start();
    QFuture<QByteArray> flagsAnswer = flags->future();
    // The record this request chooses if the answer offers it; with every record still counted
    // as offered that is the guess whose stream file is worth asking for now.
    const int guess = name.isEmpty() || m_shutDown ? -1 : Choose(name, mode);
    std::shared_ptr<QPromise<QByteArray>> entry;
    auto cancelEntry = std::make_shared<std::atomic<bool>>(false);
    const QByteArray folder = m_directory.Package().PackageFolderAddress;
    const int n = guess >= 0 ? EntryNumberOf(guess) : 0;
    if (guess >= 0) {
        entry = std::make_shared<QPromise<QByteArray>>();
        entry->start();
        m_earlyEntry = EarlyEntry{guess, folder, entry->future(), cancelEntry};
    }
    m_fetchers.start([address, folder, n, server = m_server, cancel = m_cancelAvailability,
                      cancelEntry, flags, entry] {
        const auto hand = [](QPromise<QByteArray>& promise, const QByteArray& text) {
            promise.addResult(text);
            promise.finish();
        };
        if (!entry) {
            hand(*flags, FetchAvailability(address, server, cancel.get()));
            return;
        }
        FetchAvailabilityAndEntry(
            address, folder, n, server, [&](const QByteArray& text) { hand(*flags, text); },
            [&](const QByteArray& text) { hand(*entry, text); }, cancel.get(), cancelEntry.get());
    });
    flagsAnswer.then(this, [this, request](const QByteArray& answer) {
        --m_waiting;
        m_directory.ApplyAvailability(answer);
        const std::optional<StartChoice> start = std::exchange(m_startChoice, std::nullopt);
        if (m_deferred) {
            const DeferredChoice choice = *std::exchange(m_deferred, std::nullopt);
            if (!m_shutDown)
                PlayChosen(choice.name, choice.mode, choice.saveAsLastChannel);
        } else if (start && !IsSuperseded(request)) {
            PlayChannel(start->name, start->mode);
        }
        // What no choice took is not waited for.
        DropEarlyEntry();
    });
}

void RadioPlayback::PlayRandomHere()
{
    if (m_shutDown)
        return;
    PlayChosen(QByteArrayLiteral("random"), PlayMode::Random, true);
}

void RadioPlayback::PlayChosen(const QByteArray& name, PlayMode mode, bool saveAsLastChannel)
{
    if (m_directory.IsAvailabilityPending()) {
        // Every record still counts as offered: the choice waits for the answer.
        m_deferred = DeferredChoice{name, mode, saveAsLastChannel};
        return;
    }
    const int index = Choose(name, mode);
    if (index < 0)
        return;
    const quint64 request = NewRequest();
    // A copy: Exit may release the list before the answer comes.
    const QByteArray chosenName = m_directory.Channels().records[static_cast<size_t>(index)].name;
    FetchAddressThen(index, request,
                     [this, chosenName, index, saveAsLastChannel](const QByteArray& address) {
                         SetSelectedChannelName(chosenName);
                         if (saveAsLastChannel)
                             SaveLastChannelWithLineEnd(m_directory.Package(), chosenName);
                         PlayAddress(address, index);
                     });
}

void RadioPlayback::PlayTreeChannel(const QByteArray& name)
{
    if (m_shutDown)
        return;
    SetSelectedChannelName(name);
    if (name.isEmpty())
        return;
    const quint64 request = NewRequest();
    if (m_player)
        m_player->close();
    const auto play = [this, name](const QByteArray& address) {
        SaveLastChannel(m_directory.Package(), name);
        if (PlayAddress(address, m_directory.FindOfferedByName(name)))
            SaveTreeChannel(name);
    };
    // A name no channel carries has no stream file to ask for and nothing to tell the user.
    // Of two records of one name the offered one plays (a favourite whose first record the
    // package no longer offers).
    const int index = m_directory.FindOfferedByName(name);
    if (index < 0)
        play(QByteArray());
    else
        FetchAddressThen(index, request, play);
}

bool RadioPlayback::PlayAddress(const QByteArray& address, int recordIndex)
{
    const QString text = DecodeAnsi(address);
    qCInfo(lcPlayback).noquote() << "playing" << SelectedChannelText() << "from" << text.trimmed();
    if (m_keeper && !address.trimmed().isEmpty() &&
        m_keeper->Start(text, AddressFetchFor(recordIndex))) {
        SetPlaying(true);
        return true;
    }
    // What played belongs to another channel now; stopping it keeps the state honest and lets
    // Resume retry the selected channel.
    StopKeeping();
    if (m_player)
        m_player->close();
    SetPlaying(false);
    return false;
}

bool RadioPlayback::IsSuperseded(quint64 request) const
{
    if (m_shutDown)
        return true;
    if (request == m_request)
        return false;
    // A newer request came while this one waited for the server; the older answer must not play
    // over it, write a file or change the selection.
    qCInfo(lcPlayback) << "dropped a play request overtaken by a newer one";
    return true;
}

void RadioPlayback::StopOrResume()
{
    if (m_isPlaying) {
        m_deferred.reset();
        // A stop is a newer choice too: nothing still in flight may start playing after it.
        NewRequest();
        if (m_player && m_player->close())
            SetPlaying(false);
        return;
    }
    PlayChannel(m_selectedChannelName, PlayMode::ByName);
}

bool RadioPlayback::IsPaused() const
{
    return m_player && m_player->IsPaused();
}

bool RadioPlayback::IsBehindLive() const
{
    return m_player && m_player->IsBehindLive();
}

void RadioPlayback::SetPaused(bool paused)
{
    if (!m_player || !m_isPlaying || paused == m_player->IsPaused())
        return;
    if (paused)
        m_player->Pause();
    else
        m_player->Resume();
}

void RadioPlayback::BackToLive()
{
    if (m_player)
        m_player->BackToLive();
}

void RadioPlayback::SeekBy(qint64 offsetUs)
{
    if (m_player && m_isPlaying)
        m_player->SeekBy(offsetUs);
}

qint64 RadioPlayback::PositionUs() const
{
    return m_player && m_isPlaying ? m_player->PositionUs() : 0;
}

qint64 RadioPlayback::ReceivedUs() const
{
    return m_player && m_isPlaying ? m_player->ReceivedUs() : 0;
}

void RadioPlayback::ToggleMute()
{
    SetMuted(!m_isMuted);
}

void RadioPlayback::SetMuted(bool mute)
{
    if (!m_player || m_isMuted == mute)
        return;
    if (m_player->put_mute(mute))
        SetMutedFlag(mute);
}

bool RadioPlayback::SetVolume(int level)
{
    if (!m_player || !m_player->put_volume(level))
        return false;
    if (level != m_volume) {
        m_volume = level;
        Q_EMIT VolumeChanged(level);
    }
    return true;
}

void RadioPlayback::Shutdown()
{
    m_shutDown = true;
    m_deferred.reset();
    StopKeeping();
    CancelFetch();
    DropEarlyEntry();
    // No later choice makes the offer useless, only the end does; the way out never waits for it.
    m_cancelAvailability->store(true);
    if (m_evenLoudness)
        m_evenLoudness->Save();
}

std::function<QString(const std::atomic<bool>&)>
RadioPlayback::AddressFetchFor(int recordIndex) const
{
    if (recordIndex < 0)
        return {};
    // Copies: the fetch runs on another thread, and the catalogue may change meanwhile.
    const int n = EntryNumberOf(recordIndex);
    const QByteArray folder = m_directory.Package().PackageFolderAddress;
    const ContentServer server = m_server;
    return [n, folder, server](const std::atomic<bool>& cancel) {
        return DecodeAnsi(FetchEntryText(folder, server, n, &cancel));
    };
}

void RadioPlayback::SetPlaying(bool isPlaying)
{
    if (isPlaying == m_isPlaying)
        return;
    m_isPlaying = isPlaying;
    if (!isPlaying)
        SetStreamTitle(QString());
    Q_EMIT PlayingChanged(isPlaying);
}

void RadioPlayback::SetMutedFlag(bool isMuted)
{
    if (isMuted == m_isMuted)
        return;
    m_isMuted = isMuted;
    Q_EMIT MutedChanged(isMuted);
}

void RadioPlayback::SetSelectedChannelName(const QByteArray& name)
{
    if (name == m_selectedChannelName)
        return;
    m_selectedChannelName = name;
    // The title belonged to the previous channel's stream.
    SetStreamTitle(QString());
    Q_EMIT SelectedChannelChanged(name);
}

void RadioPlayback::SetStreamTitle(const QString& title)
{
    if (title == m_streamTitle)
        return;
    m_streamTitle = title;
    Q_EMIT StreamTitleChanged(title);
}
