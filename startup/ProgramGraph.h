#pragma once

#include "directory/CatalogueSearch.h"
#include "directory/ChannelDirectory.h"
#include "hosted/PlayerOptions.h"
#include "radio/ChannelChoice.h"
#include "radio/DesktopSearch.h"
#include "radio/Mpris.h"
#include "radio/RadioPlayback.h"
#include "radio/RadioWindows.h"
#include "radio/ScheduledPlay.h"
#include "radio/TitleKeeping.h"
#include "radio/TrayIcon.h"
#include "radio/TrayToolTip.h"
#include "radio/WallClock.h"
#include "radio/Wavelark.h"

#include <QByteArray>
#include <QPointer>
#include <QSize>

struct InterfaceArchive;
class CMessage;
class ContentServer;
class Skin;
class WebPageEngineLoader;

// What a run of the program is given from outside: read once at start-up, or set by a test.
struct ProgramOptions
{
    // "3.0": the program's version as the About box and the version check show it.
    QByteArray versionText;
    // Where the audio goes.
    PlayerOptions player;
    // The primary screen's size; the radio window centres and widens by it.
    QSize screen;
    // Where a random pick reads the time, and where the timers read the time of day.
    LocalClock clock = SystemLocalClock;
    WallClock wallClock = SystemWallClock;
    // Where the radio window's page views come from (kept, not owned); none: no page shows.
    WebPageEngineLoader* webEngine = nullptr;
};

// The composition root: the one place where the program's objects are made and connected.
// They are members declared in the order they depend on each other, so C++ makes them in that
// order and destroys them in the reverse one: whatever watches another object goes before it,
// however the program ends. The program and its tests build this same graph.
class ProgramGraph
{
public:
    // The process-wide values (the skin, the content server, the interface archive) outlive
    // the graph.
    ProgramGraph(Skin& skin, const ContentServer& server, const InterfaceArchive& archive,
                 ProgramOptions options);
    ~ProgramGraph();
    ProgramGraph(const ProgramGraph&) = delete;
    // A message still open goes with the graph.
    ProgramGraph& operator=(const ProgramGraph&) = delete;

    // The start-up chain: the tray icon, the player, the settings, the desktop bus, the
    // package and its channel list, then (once the server says what the package offers) the
    // start channel, and the icon's animation. The icon is there and the menu answers while
    // the server is asked.
    void Start();

    ChannelDirectory& Directory() { return m_directory; }
    RadioPlayback& Playback() { return m_playback; }
    ScheduledPlay& Scheduled() { return m_scheduled; }
    TitleKeeping& Titles() { return m_titles; }
    TrayIcon& Tray() { return m_tray; }
    TrayToolTip& ToolTip() { return m_toolTip; }
    RadioWindows& Windows() { return m_windows; }
    Mpris& DesktopBus() { return m_mpris; }
    DesktopSearch& DesktopSearchProvider() { return m_desktopSearch; }
    CWavelark& Controller() { return m_controller; }

private:
    void ShowMessageToUser(const QByteArray& text);
    // Puts the desktop bus and the desktop search on the session bus, when there is one.
    void Publish();

    Skin& m_skin;
    const ContentServer& m_server;
    const InterfaceArchive& m_archive;
    ProgramOptions m_options;
    // The message open now, if any.
    QPointer<CMessage> m_message;

    ChannelDirectory m_directory;
    RadioPlayback m_playback;
    // The channel search of the radio window and the desktop.
    CatalogueSearch m_search;
    // The sleep timer and the daily play time.
    ScheduledPlay m_scheduled;
    // The title history, notifications and recording.
    TitleKeeping m_titles;
    TrayIcon m_tray;
    TrayToolTip m_toolTip;
    RadioWindows m_windows;
    Mpris m_mpris;
    DesktopSearch m_desktopSearch;
    // Last: it drives everything above and goes first.
    CWavelark m_controller;
};
