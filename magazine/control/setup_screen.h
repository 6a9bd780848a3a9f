// The text-mode setup screen: start, sound setup (card, port, IRQ), information page, exit.
#pragma once

// Returns with the text screen still showing; soundOn, quitRequested, cardPort and cardIrq set.
void runSetupScreen();
