// The initial-setup step: its host with seven tabs, and the registration of the setup pages.
#pragma once

class CTabHost;
class CVeskView;

// Makes the initial-setup host with its seven tabs; the view owns it.
CTabHost* CreateInitialSetupHost(CVeskView* view);
// Lets the view make the steps whose pages this library holds: the central-database page, the
// welcome page and the initial setup.
void RegisterSetupPages();
