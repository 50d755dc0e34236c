#pragma once

#include "app/InterfaceArchive.h"
#include "app/ProgramVersion.h"
#include "ui/Skin.h"

#include <QByteArray>

// The application object: reads the environment and makes the process-wide values the windows
// read, chooses the web engine, builds the program's object graph (ProgramGraph, the one place
// where objects are made and connected), wires every way out to the one Exit, and runs the
// start-up chain, the event loop and the shutdown on the one UI thread.
class CPanoreelApp
{
public:
    // Runs until the user chooses Exit (or a termination signal arrives); returns the exit code.
    int InitInstance();

    int ScreenWidth = 0;
    int ScreenHeight = 0;
    ShellValues Shell;
    InterfaceArchive Archive;
    Skin TheSkin;
    int QuitRequested = 0;
};
