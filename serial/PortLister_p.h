#pragma once

#include <QCollator>

// How the platform compares port names for sortPortNames(), case ignored
// (PortLister_<platform>.cpp).
QCollator portNameCollator();
