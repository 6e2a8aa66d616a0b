// The initial-setup step: its host with seven tabs, and the registration of the setup pages.
#pragma once

class CTabHost;
class CVeskView;

// Makes the initial-setup host (step 316) with its seven tabs; the view owns it.
CTabHost* CreateInitialSetupHost(CVeskView* view);
// Lets the view make the initial-setup step with these pages.
void RegisterSetupPages();
