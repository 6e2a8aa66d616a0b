// The network browser: picks another computer to exchange profiles with.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// Picks another computer: groups (the configured PCs, the hosts of the local name service that
// answer on the profile port), then hosts. Only a host can be chosen.
class CBrowseNetworkServers : public QDialog {
    Q_OBJECT
public:
    explicit CBrowseNetworkServers(QWidget* parent = nullptr);
    ~CBrowseNetworkServers() override;
    // "\\<name>" of the chosen host after OK, its name without any backslash; "" when no name is left
    // or no host was chosen.
    QString GetSelection() const;
    QTreeWidget* Tree() const { return tree_; }
    QPushButton* OkButton() const { return ok_; }
    // Where the configured PCs come from: the parameter "Vesk"/"SyncPeers" by default.
    static std::vector<std::string> (*ConfiguredHosts)();
    // The candidate names of the local name service; each is then probed on the profile port.
    static std::vector<std::string> (*NameServiceHosts)();
    // Presentable form: an all-capitals name shows with only its first letter in capitals.
    static QString Presentable(const QString& name);

    // From the probe workers, on the dialog's thread: a host of the name service answered (its
    // place among the candidates), and the search of that group is over.
    void HostAnswered(QTreeWidgetItem* group, int order, const std::string& host);
    void SearchOver(QTreeWidgetItem* group);

protected:
    void done(int result) override;

private:
    void Expand(QTreeWidgetItem* item);
    void Enumerate(QTreeWidgetItem* item);
    void HostsFound(QTreeWidgetItem* group, const std::vector<std::string>& hosts);
    static QTreeWidgetItem* NoteOf(QTreeWidgetItem* group);
    QTreeWidget* tree_;
    QPushButton* ok_;
    QLabel* advice_;  // what to do when no host of the name service answered; hidden until then
    QString result_;
    std::shared_ptr<struct BrowseLink> link_;
};
