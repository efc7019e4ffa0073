#pragma once

#include "platform/ShareMounter.h"

#include <QList>
#include <QWidget>

class BrowserModel;
class NetworkBrowser;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The network screen, shown in place of the file panes while the first pane's network
// mode is on: the network shares mounted now (open, disconnect), the file servers
// found on the local network as tiles that connect with one click, a field to connect
// to a server by address, and the browser's status line.
class NetworkView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NetworkView)

public:
    explicit NetworkView(BrowserModel& model, QWidget* parent = nullptr);
    // Uses the given browser (tests give it fake discovery and mounting); the view
    // owns it.
    NetworkView(BrowserModel& model, NetworkBrowser* browser, QWidget* parent = nullptr);
    ~NetworkView() override;

    NetworkBrowser& browser() const { return *m_browser; }
    // The shares listed under "Verbundene Netzlaufwerke".
    const QList<ShareMounter::Share>& mounted() const { return m_mounted; }

    // Widgets, for tests that act as a user would.
    QLineEdit* addressField() const { return m_address; }
    QPushButton* connectButton() const { return m_connect; }
    QList<QPushButton*> serverTiles() const;
    QPushButton* openButton(const QString& mountPoint) const;
    QPushButton* disconnectButton(const QString& mountPoint) const;
    // Whether the found-servers section shows its spinner ("Suche nach Servern …"), or
    // says that the network search is not available.
    bool isSearching() const;
    bool saysSearchIsUnavailable() const;

    // "Netzwerksuche nicht verfügbar – der Avahi-Dienst läuft nicht."
    static QString unavailableText();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupViews();
    void setupConnections();
    void reloadMounted();
    void rebuildMountedRows();
    void rebuildTiles();
    void layoutTiles();
    void updateSearching();
    void updateStatus();
    void openShare(const QString& mountPoint);
    void disconnectShare(const QString& mountPoint);
    void handleMounted(const QString& mountPoint);
    void handleCredentialsRequested(const ShareMounter::Question& question);

    BrowserModel& m_model;
    NetworkBrowser* m_browser;
    QList<ShareMounter::Share> m_mounted;
    bool m_appeared = false;

    QVBoxLayout* m_mountedRows = nullptr;
    QWidget* m_searching = nullptr;
    QLabel* m_noDiscovery = nullptr;
    QWidget* m_tileArea = nullptr;
    QGridLayout* m_tiles = nullptr;
    QList<QPushButton*> m_tileButtons;
    int m_columns = 0;
    QLineEdit* m_address = nullptr;
    QPushButton* m_connect = nullptr;
    QLabel* m_status = nullptr;
};
