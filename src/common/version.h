// The release's version, shared by the resource scripts and the command-line tool.
// Kept to plain #defines so that the resource compiler can read it too.
#pragma once

#define TRAMSEL_VERSION_MAJOR 2
#define TRAMSEL_VERSION_MINOR 0
#define TRAMSEL_VERSION_PATCH 1
#define TRAMSEL_VERSION_BUILD 4
#define TRAMSEL_VERSION_TEXT "2.0.1.4"
#define TRAMSEL_PRODUCT_NAME "Vorlane 3BTramsel"
#define TRAMSEL_COMPANY_NAME "Vorlane 线切割软件"
#define TRAMSEL_COPYRIGHT "Vorlane 线切割软件, 2026"
