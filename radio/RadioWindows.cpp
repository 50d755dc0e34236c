#include "radio/RadioWindows.h"

#include "radio/WindowSearch.h"

#include <QApplication>

RadioWindows::RadioWindows(const StationContext& context, QObject* parent)
    : QObject(parent), m_context(context)
{
}

RadioWindows::~RadioWindows()
{
    // A window still open when the program ends goes with the objects it reads.
    delete m_open.data();
}

void RadioWindows::Open()
{
    if (BringForward() || m_context.playback.IsShutDown())
        return;
    auto* station = new CStation(m_context);
    m_open = station;
    connect(station, &CStation::ExitRequested, this, &RadioWindows::ExitRequested,
            Qt::QueuedConnection);
    connect(station, &QDialog::finished, this, [this, station] {
        if (m_open == station)
            m_open = nullptr;
        station->deleteLater();
        Q_EMIT Closed();
    });
    station->OnInitDialog();
    station->show();
    station->activateWindow();
}

void RadioWindows::OpenWithSearch(const QString& terms)
{
    Open();
    if (WindowSearch* search = WindowSearch::Of(m_open))
        search->ShowQuery(terms);
}

bool RadioWindows::BringForward()
{
    // While the radio window is open, clicks on the icon only bring it forward and flash it.
    if (!m_open)
        return false;
    m_open->raise();
    m_open->activateWindow();
    QApplication::alert(m_open);
    return true;
}
