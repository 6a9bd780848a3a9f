// The main menu, the three list screens and the page viewer, with their key loops.
#pragma once

void drawMainMenu();
// The main menu's key loop; returns on Esc, when the run is to end.
void mainMenuLoop();
void moveMenuUp();
void moveMenuDown();
void openSection();
void listScreen(int list);  // 1 Charts, 2 Advertisements, 3 Messages
void openEntry(int list);
void pageViewer();
void leaveViewer();
// Puts every variable of the page rendering and page changes back to its value at load.
void reloadPageData();
