#pragma once
// A detached worker thread that lives as long as the process.

void startThread(void (*body)());
