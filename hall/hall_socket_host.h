#pragma once
// The hall's side of what its sockets report: list entries and hall chat go to the hall that
// exists (never calling a new one into being), another game of a logged-in server is hosted from
// the hall's games, and texts and the way back to the splash scene come from the shell.

// Installs it for every socket; done by each new hall controller.
void installHallSocketHost();
