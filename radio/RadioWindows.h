#pragma once

#include "radio/Station.h"

#include <QObject>
#include <QPointer>
#include <QString>

// Where radio windows come from: one at a time, built anew for every opening from what the
// program made at start-up, and destroyed when it closes (playback lives on in RadioPlayback).
// Opening returns at once; the window reports its end through Closed, so nothing waits inside a
// window of its own.
class RadioWindows : public QObject
{
    Q_OBJECT

public:
    explicit RadioWindows(const StationContext& context, QObject* parent = nullptr);
    ~RadioWindows() override;

    // Opens the radio window, or brings the open one forward.
    void Open();
    // The desktop's search asked for the window with `terms` in its search field.
    void OpenWithSearch(const QString& terms);
    // True when a radio window is open and has been brought forward and flashed.
    bool BringForward();
    // The open radio window; null while none is open.
    CStation* OpenRadioWindow() const { return m_open; }

Q_SIGNALS:
    // The user chose "Exit" in the window; it has closed.
    void ExitRequested();
    // The open window closed (Hide has written the settings by then).
    void Closed();

private:
    StationContext m_context;
    QPointer<CStation> m_open;
};
