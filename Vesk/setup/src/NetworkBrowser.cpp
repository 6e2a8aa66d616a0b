// The network browser: configured PCs and the name service's hosts that answer on the profile port.
#include "VeskSetup/NetworkBrowser.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <thread>

#include "VeskCore/CommandServer.h"
#include "VeskCore/PcProfileClient.h"
#include "VeskShell/ShellText.h"
#include "VeskShell/SmallWidgets.h"
#include "Wirelet/Endpoint.h"
#include "platform/unique_fd.h"

namespace {

QString Text(const char* key, const char* english) { return VeskShell::UiText(key, english); }

// Node kinds in the item data: the root, a group, a host, the note on a search.
constexpr int kRoot = 0;
constexpr int kGroup = 1;
constexpr int kHost = 2;
constexpr int kNote = 3;
constexpr int kKindRole = Qt::UserRole;
constexpr int kNameRole = Qt::UserRole + 1;
constexpr int kOrderRole = Qt::UserRole + 3;  // a probed host's place among the candidates
constexpr int kProbeTimeoutMs = 700;
// Probes at once: a name service with many hosts that do not answer still ends in a few rounds.
constexpr int kProbeWorkers = 8;

std::vector<std::string> SplitList(const std::string& text)
{
    std::vector<std::string> out;
    std::string word;
    for (const char c : text + " ") {
        if (c == ',' || c == ';' || c == ' ' || c == '\t') {
            if (!word.empty()) out.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return out;
}

// A row under a group that tells about it and cannot be chosen.
QTreeWidgetItem* NewNote(const QString& text)
{
    auto* note = new QTreeWidgetItem(QStringList{text});
    note->setData(0, kKindRole, kNote);
    note->setFlags(Qt::ItemIsEnabled);
    note->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    return note;
}

std::vector<std::string> ConfiguredFromParameter() { return SplitList(GetConfigParamValue("Vesk", "SyncPeers")); }

// The hosts file and whatever else the name service enumerates.
std::vector<std::string> HostsOfNameService()
{
    std::set<std::string> seen;
    std::vector<std::string> out;
    sethostent(1);
    while (const hostent* entry = gethostent()) {
        if (entry->h_name != nullptr && seen.insert(entry->h_name).second) out.emplace_back(entry->h_name);
    }
    endhostent();
    return out;
}

// True when a TCP connection to host:port opens within the probe time.
bool Answers(const std::string& host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || found == nullptr) return false;
    bool ok = false;
    const platform::UniqueFd socketFd(
        socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, found->ai_protocol));
    if (const int fd = socketFd.get(); fd >= 0) {
        int rc = connect(fd, found->ai_addr, found->ai_addrlen);
        if (rc == 0) {
            ok = true;
        } else if (errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, kProbeTimeoutMs) == 1) {
                int error = 0;
                socklen_t size = sizeof error;
                ok = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
            }
        }
    }
    freeaddrinfo(found);
    return ok;
}

int ProbePort()
{
    // The port the PC client uses (10800 unless a test set its own).
    std::string host;
    std::uint16_t port = 0;
    Vemra::Wirelet::SplitAddress(VeskSync::MakePcAddress("x"), &host, &port);
    return port;
}

}  // namespace

// The dialog's side of a probe worker: cleared when the dialog goes.
struct BrowseLink {
    std::mutex lock;
    CBrowseNetworkServers* target = nullptr;

    // Runs `call` on the dialog's thread unless the dialog has gone; false when it has.
    template <typename Call>
    bool Post(Call call)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (target == nullptr) return false;
        QMetaObject::invokeMethod(target, [target = target, call] { call(target); }, Qt::QueuedConnection);
        return true;
    }
    bool Gone()
    {
        std::lock_guard<std::mutex> hold(lock);
        return target == nullptr;
    }
};

namespace {

// One search of the name service's hosts: the candidates are shared out among the workers, each
// host that answers is handed to the dialog at once, and the last worker to finish says so.
struct ProbeRun {
    std::shared_ptr<BrowseLink> link;
    QTreeWidgetItem* group = nullptr;
    std::vector<std::string> candidates;
    int port = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<int> working{0};
};

void Probe(const std::shared_ptr<ProbeRun>& run)
{
    for (std::size_t i = run->next++; i < run->candidates.size(); i = run->next++) {
        if (run->link->Gone()) break;  // nobody to tell: leave the rest
        if (!Answers(run->candidates[i], run->port)) continue;
        run->link->Post([group = run->group, i, host = run->candidates[i]](CBrowseNetworkServers* dialog) {
            dialog->HostAnswered(group, static_cast<int>(i), host);
        });
    }
    if (--run->working == 0)
        run->link->Post([group = run->group](CBrowseNetworkServers* dialog) { dialog->SearchOver(group); });
}

}  // namespace

std::vector<std::string> (*CBrowseNetworkServers::ConfiguredHosts)() = &ConfiguredFromParameter;
std::vector<std::string> (*CBrowseNetworkServers::NameServiceHosts)() = &HostsOfNameService;

QString CBrowseNetworkServers::Presentable(const QString& name)
{
    if (name != name.toUpper()) return name;
    QString shown = name.toLower();
    if (!shown.isEmpty()) shown[0] = shown[0].toUpper();
    return shown;
}

CBrowseNetworkServers::CBrowseNetworkServers(QWidget* parent)
    : QDialog(parent), tree_(new QTreeWidget(this)), ok_(new QPushButton(Text("IDOK", "IDOK"), this)),
      advice_(new QLabel(this)), link_(std::make_shared<BrowseLink>())
{
    link_->target = this;
    setWindowTitle(Text("IDD_SELECT_NODE_DIALOG", "IDD_SELECT_NODE_DIALOG"));
    SizeWithinScreen(this, QSize(360, 420));
    tree_->setHeaderHidden(true);
    tree_->setObjectName("IDC_NETWORK_TREE");
    ok_->setObjectName("IDOK");
    auto* cancel = new QPushButton(Text("IDCANCEL", "IDCANCEL"), this);
    cancel->setObjectName("IDCANCEL");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tree_, 1);
    // What to do when the search found nobody: too long for a row of the tree.
    advice_->setObjectName("IDC_SEARCH_ADVICE");
    advice_->setWordWrap(true);
    advice_->hide();
    layout->addWidget(advice_);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok_);
    row->addWidget(cancel);
    layout->addLayout(row);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(tree_, &QTreeWidget::itemExpanded, this, &CBrowseNetworkServers::Expand);
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem*) {
        ok_->setEnabled(now != nullptr && now->data(0, kKindRole).toInt() == kHost);
    });

    // The root's text is a name, not a caption.
    auto* root = new QTreeWidgetItem(QStringList{"Network Neighborhood"});
    root->setIcon(0, style()->standardIcon(QStyle::SP_DriveNetIcon));
    root->setData(0, kKindRole, kRoot);
    root->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    tree_->addTopLevelItem(root);
    ok_->setEnabled(false);
    root->setExpanded(true);
}

CBrowseNetworkServers::~CBrowseNetworkServers()
{
    std::lock_guard<std::mutex> hold(link_->lock);
    link_->target = nullptr;
}

void CBrowseNetworkServers::Expand(QTreeWidgetItem* item)
{
    if (item->childCount() > 0) return;
    if (item->data(0, kNameRole).toString() != "done") {
        item->setData(0, kNameRole, "done");
        Enumerate(item);
    }
    // The node opened becomes the choice, so OK follows what the engineer is looking into.
    if (const QTreeWidgetItem* selected = tree_->currentItem(); selected != nullptr && selected != item)
        tree_->setCurrentItem(item);
}

void CBrowseNetworkServers::Enumerate(QTreeWidgetItem* item)
{
    const int kind = item->data(0, kKindRole).toInt();
    if (kind == kRoot) {
        const char* groups[2][2] = {{"IDS_CONFIGURED_PCS", "Configured PCs"}, {"IDS_LOCAL_NETWORK", "Local network"}};
        for (int g = 0; g < 2; ++g) {
            auto* group = new QTreeWidgetItem(QStringList{Text(groups[g][0], groups[g][1])});
            group->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
            group->setData(0, kKindRole, kGroup);
            group->setData(0, Qt::UserRole + 2, g);
            group->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
            item->addChild(group);
        }
        return;
    }
    if (kind != kGroup) return;
    if (item->data(0, Qt::UserRole + 2).toInt() == 0) {
        const std::vector<std::string> configured = ConfiguredHosts();
        HostsFound(item, configured);
        // An empty group would not say where its PCs come from.
        if (configured.empty()) {
            item->addChild(NewNote(Text("IDS_NO_CONFIGURED_PCS", "IDS_NO_CONFIGURED_PCS")));
            item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        }
        return;
    }
    // Asking the name service and probing each host can take a while: workers do it, and each
    // host shows as soon as it answers. The note says a search is on, then whether none answered.
    item->addChild(NewNote(Text("IDS_SEARCHING_PCS", "IDS_SEARCHING_PCS").arg(ProbePort())));
    auto run = std::make_shared<ProbeRun>();
    run->link = link_;
    run->group = item;
    run->port = ProbePort();
    std::thread([run, names = NameServiceHosts] {
        run->candidates = names();
        const int workers = static_cast<int>(std::min<std::size_t>(kProbeWorkers, run->candidates.size()));
        run->working = std::max(workers, 1);
        for (int w = 1; w < workers; ++w) std::thread([run] { Probe(run); }).detach();
        Probe(run);
    }).detach();
}

QTreeWidgetItem* CBrowseNetworkServers::NoteOf(QTreeWidgetItem* group)
{
    for (int i = 0; i < group->childCount(); ++i)
        if (group->child(i)->data(0, kKindRole).toInt() == kNote) return group->child(i);
    return nullptr;
}

void CBrowseNetworkServers::HostAnswered(QTreeWidgetItem* group, int order, const std::string& host)
{
    // In the order of the name service, whatever order the answers came in; the note stays last.
    int at = 0;
    while (at < group->childCount() && group->child(at)->data(0, kKindRole).toInt() == kHost &&
           group->child(at)->data(0, kOrderRole).toInt() < order)
        ++at;
    const int before = group->childCount();
    HostsFound(group, {host});
    if (group->childCount() > before) {
        QTreeWidgetItem* node = group->takeChild(before);
        node->setData(0, kOrderRole, order);
        group->insertChild(at, node);
    }
}

void CBrowseNetworkServers::SearchOver(QTreeWidgetItem* group)
{
    QTreeWidgetItem* note = NoteOf(group);
    if (note == nullptr) return;
    if (group->childCount() > 1) {
        delete note;
        return;
    }
    note->setText(0, Text("IDS_NO_PC_ANSWERED", "IDS_NO_PC_ANSWERED").arg(ProbePort()));
    advice_->setText(Text("IDS_NO_PC_ANSWERED_ADVICE", "IDS_NO_PC_ANSWERED_ADVICE").arg(ProbePort()));
    advice_->show();
}

void CBrowseNetworkServers::HostsFound(QTreeWidgetItem* group, const std::vector<std::string>& hosts)
{
    for (const std::string& host : hosts) {
        const QString name = QString::fromStdString(host);
        // A name given in UNC form shows without its "\\".
        QString shown = name;
        for (int cut = 0; cut < 2 && shown.startsWith(u'\\'); ++cut) shown.remove(0, 1);
        auto* node = new QTreeWidgetItem(QStringList{Presentable(shown)});
        node->setIcon(0, style()->standardIcon(QStyle::SP_ComputerIcon));
        node->setData(0, kKindRole, kHost);
        node->setData(0, kNameRole, name);
        node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
        group->addChild(node);
    }
    if (hosts.empty()) group->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

void CBrowseNetworkServers::done(int result)
{
    const QTreeWidgetItem* item = tree_->currentItem();
    result_.clear();
    if (result == QDialog::Accepted && item != nullptr && item->data(0, kKindRole).toInt() == kHost)
        result_ = item->data(0, kNameRole).toString().remove(u'\\');  // one computer name, whatever form it was given in
    QDialog::done(result);
}

QString CBrowseNetworkServers::GetSelection() const { return result_.isEmpty() ? QString() : "\\\\" + result_; }
