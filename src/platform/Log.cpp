/*
 * Defines the five per-layer categories, which show only warnings and above until logging rules
 * turn debug on.
 */
#include "platform/Log.h"

Q_LOGGING_CATEGORY(lcLink, "vmc.link", QtWarningMsg)
Q_LOGGING_CATEGORY(lcHart, "vmc.hart", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSim, "vmc.sim", QtWarningMsg)
Q_LOGGING_CATEGORY(lcShell, "vmc.shell", QtWarningMsg)
Q_LOGGING_CATEGORY(lcBench, "vmc.bench", QtWarningMsg)
