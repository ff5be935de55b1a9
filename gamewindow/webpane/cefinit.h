#pragma once

// Start-up of the browser view component, called by main once the command
// line was found right.

// A result of 0 or more means the process run belongs to the component and
// main returns it at once. Qt WebEngine runs its helper processes from a
// program of its own (QtWebEngineProcess), never from ours, so every run of
// the game window is the game window's: always -1.
int CefInit(int &argc, char **argv);

// Plugins stay off, on every kind of system: no plugin is loaded and the
// built-in PDF viewer is off for the game pages.
void CefLoadPlugins(bool wow64);
