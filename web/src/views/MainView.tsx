import { useEffect, useRef, useState } from "react";
import {
  deriveAvatarVisualState,
  hasNoticeConnectionError,
  type AvatarVisualState,
} from "../avatar/visual-state";
import { AccountSection } from "../account/AccountSection";
import { mayMeanConnectionGone } from "../account/connection-gone";
import { LoginCard } from "../account/LoginCard";
import { useAccountConnection } from "../account/useAccountConnection";
import { VaultDialog } from "../account/VaultDialog";
import { Conversation } from "../chat/Conversation";
import { useChatSend } from "../chat/useChatSend";
import { Composer } from "../composer/Composer";
import { useConversation } from "../conversation/useConversation";
import { deriveCapabilities } from "../main/capabilities";
import { ChatView } from "../main/ChatView";
import { Launcher } from "../main/Launcher";
import { readAvatarNoticeReaction, storeAvatarNoticeReaction } from "../main/notice-preference";
import { OverflowMenu } from "../main/OverflowMenu";
import {
  CONNECTION_STATUS_FALLBACK,
  VAULT_STATUS_FALLBACK,
  readConnectionStatus,
  readPairingStatus,
  readVaultStatus,
  sameConnectionStatus,
} from "../main/status";
import { TitleBar } from "../main/TitleBar";
import { useAccountStatus } from "../main/useAccountStatus";
import { useFollowConversationEnd } from "../main/useFollowConversationEnd";
import { useRevealInWorkspace } from "../main/useRevealInWorkspace";
import { useViewAlive } from "../main/useViewAlive";
import { LocalHistoryView } from "../history/LocalHistoryView";
import { useRemoteHistory } from "../history/useRemoteHistory";
import { NoticeStatusLines } from "../notices/NoticeStatusLines";
import { useNoticePoll } from "../notices/useNoticePoll";
import { ContinuityBanners } from "../recent-work/ContinuityBanners";
import { RecentWorkView } from "../recent-work/RecentWorkView";
import { useRecentWork } from "../recent-work/useRecentWork";
import { SettingsPanel } from "../settings/SettingsPanel";
import { UpdateBanner } from "../settings/UpdateBanner";
import { UpdatesSection } from "../settings/UpdatesSection";
import { useUpdater } from "../settings/useUpdater";
import { hideCurrentWindow, invokeCommand, isInsideShell, watchCommandFailures } from "../shell/shell";

export type MainViewName = "chat" | "history" | "unified";

// A status read at start: its answer when it has the snapshot's shape, else the fallback.
function readStatus<T>(
  command: "secure_vault_status" | "quorvane_connection_status" | "pairing_transport_status",
  reader: (value: unknown) => T | null,
  fallback: T,
): Promise<T> {
  return invokeCommand(command, {}).then(
    (answer) => reader(answer) ?? fallback,
    () => fallback,
  );
}

export function MainView() {
  const insideShell = isInsideShell();
  const alive = useViewAlive();

  const [expanded, setExpanded] = useState(true);
  const [view, setView] = useState<MainViewName>("chat");
  const [settingsOpen, setSettingsOpen] = useState(false);
  const account = useAccountStatus();
  const { setVaultStatus, setConnectionStatus, setPairingStatus } = account;
  const [avatarNoticeReaction, setAvatarNoticeReaction] = useState(readAvatarNoticeReaction);

  const workspaceRef = useRef<HTMLElement>(null);
  const textAreaRef = useRef<HTMLTextAreaElement>(null);

  const capabilities = deriveCapabilities(insideShell, account.connectionStatus);
  const { fullAgent, canChat, canSendMedia, canReadContinuity, canReadNotices, isConnected, isFinalizing } =
    capabilities;
  const conversation = useConversation({ canSendMedia, fullAgent });
  const { dispatch } = conversation;
  const { chatMessages, chatState } = conversation.state;
  const isThinking = chatState === "thinking";

  const notices = useNoticePoll({ canReadNotices, alive, dispatch });
  const avatarVisualState = deriveAvatarVisualState(
    chatState,
    hasNoticeConnectionError(canReadNotices, notices.noticeFailureCount),
    notices.hasUnseenNotice,
  );

  const recentWork = useRecentWork({
    insideShell,
    fullAgent,
    alive,
    openChat: () => setView("chat"),
    focusComposer: () => textAreaRef.current?.focus(),
  });

  useRemoteHistory(account.connectionStatus, alive, dispatch);

  const accountConnection = useAccountConnection({
    insideShell,
    alive,
    vaultStatus: account.vaultStatus,
    connectionStatus: account.connectionStatus,
    setConnectionStatus,
    isFinalizing,
  });

  // The back end marks the connection as ended when the service refuses it, in the background too;
  // the page learns it from the status, read again after any failure that may mean so. A failure of
  // this read changes nothing, and so does an answer that says what the page already shows: most of
  // these reads find the connection as it was (a notice poll fails for many reasons), and a new value
  // of the same status would read the remote history again, which replaces the conversation with its
  // unconfirmed and in-flight messages.
  useEffect(
    () =>
      watchCommandFailures((command, failure) => {
        if (!mayMeanConnectionGone(command, failure)) {
          return;
        }
        invokeCommand("quorvane_connection_status", {}).then(
          (answer) => {
            const status = readConnectionStatus(answer);
            if (status && alive.current) {
              setConnectionStatus((shown) => (sameConnectionStatus(shown, status) ? shown : status));
            }
          },
          () => undefined,
        );
      }),
    [alive, setConnectionStatus],
  );

  const { sendMessage, sendInFlight } = useChatSend({
    insideShell,
    capabilities,
    conversation: conversation.state,
    dispatch,
    selectedHandoffId: recentWork.selectedHandoffId,
    newTaskSelected: recentWork.newTaskSelected,
    alive,
    setSelectedHandoffId: recentWork.setSelectedHandoffId,
    setNewTaskSelected: recentWork.setNewTaskSelected,
  });

  // Declared before the start-up reads: the first report ("ready") is the first call the view makes.
  const reportedState = useRef<AvatarVisualState | null>(null);
  useEffect(() => {
    if (!insideShell || reportedState.current === avatarVisualState) {
      return;
    }
    reportedState.current = avatarVisualState;
    invokeCommand("set_avatar_visual_state", { state: avatarVisualState }).catch(() => undefined);
  }, [insideShell, avatarVisualState]);

  // Between the first report and the status reads, so that the start-up keeps its order.
  const updater = useUpdater(insideShell);

  const startedUp = useRef(false);
  useEffect(() => {
    if (!insideShell || startedUp.current) {
      return;
    }
    startedUp.current = true;
    void readStatus("secure_vault_status", readVaultStatus, VAULT_STATUS_FALLBACK).then((status) => {
      if (alive.current) {
        setVaultStatus(status);
      }
    });
    void readStatus("quorvane_connection_status", readConnectionStatus, CONNECTION_STATUS_FALLBACK).then((status) => {
      if (alive.current) {
        setConnectionStatus(status);
      }
    });
    void readStatus("pairing_transport_status", readPairingStatus, null).then((status) => {
      if (alive.current) {
        setPairingStatus(status);
      }
    });
  }, [insideShell, alive, setVaultStatus, setConnectionStatus, setPairingStatus]);

  // The other views open at their top, not where the conversation had scrolled to.
  useEffect(() => {
    if (view !== "chat") {
      workspaceRef.current?.scrollTo({ top: 0 });
    }
  }, [view]);

  useFollowConversationEnd(workspaceRef, view === "chat", chatMessages, expanded);

  useRevealInWorkspace(workspaceRef, ".vorn-connection-settings__header", settingsOpen);
  useRevealInWorkspace(workspaceRef, ".vorn-continuity-active", recentWork.selectedHandoffId);
  useRevealInWorkspace(workspaceRef, ".vorn-continuity-active", recentWork.newTaskSelected);
  // The notice an action was taken on, with the text of what it came to.
  useRevealInWorkspace(workspaceRef, ".vorn-message--notice:has(.vorn-proactive-status)", notices.noticeOutcome);

  function collapse() {
    dispatch({ type: "collapsed" });
    setExpanded(false);
  }

  // Inside the shell the window hides and keeps its view; without a window to hide it collapses.
  function hideOrCollapse() {
    if (!insideShell) {
      collapse();
      return;
    }
    hideCurrentWindow().catch(() => {
      if (alive.current) {
        collapse();
      }
    });
  }

  function toggleNoticeReaction() {
    const enabled = !avatarNoticeReaction;
    setAvatarNoticeReaction(enabled);
    storeAvatarNoticeReaction(enabled);
  }

  if (!expanded) {
    return <Launcher avatarVisualState={avatarVisualState} chatState={chatState} onExpand={() => setExpanded(true)} />;
  }

  const openHistory = () => setView("history");
  const backToChat = () => setView("chat");
  const { connectionStatus } = account;

  return (
    <main
      className={accountConnection.vaultDialogOpen ? "vorn-shell is-dialog-open" : "vorn-shell"}
      aria-label="Tavra Bot Desktop"
    >
      {accountConnection.vaultDialogOpen && (
        <VaultDialog onDismiss={accountConnection.closeVaultDialog} onContinue={accountConnection.continueLogin} />
      )}
      <TitleBar
        avatarVisualState={avatarVisualState}
        chatState={chatState}
        isConnected={isConnected}
        onCollapse={hideOrCollapse}
        menu={
          <OverflowMenu
            messageCount={chatMessages.length}
            avatarNoticeReaction={avatarNoticeReaction}
            onNewSubject={() => {
              setView("chat");
              recentWork.startNewWork();
            }}
            onOpenHistory={openHistory}
            onOpenRecentWork={() => setView("unified")}
            onToggleNoticeReaction={toggleNoticeReaction}
            onOpenSettings={() => {
              setView("chat");
              setSettingsOpen(true);
            }}
          />
        }
      />
      <section className="vorn-workspace" ref={workspaceRef}>
        {view === "chat" && (
          <ChatView messageCount={chatMessages.length} onOpenHistory={openHistory}>
            {insideShell && (
              <NoticeStatusLines
                loadState={notices.noticeLoadState}
                onRetry={notices.retryNotices}
              />
            )}
            {insideShell && connectionStatus && !isConnected && !settingsOpen && (
              <LoginCard
                connection={connectionStatus.connection}
                connectionBusy={accountConnection.connectionBusy}
                onLogin={accountConnection.requestLogin}
              />
            )}
            {insideShell && updater.updateState === "available" && updater.updateDetails && !settingsOpen && (
              <UpdateBanner version={updater.updateDetails.version} onOpen={() => setSettingsOpen(true)} />
            )}
            {insideShell && settingsOpen && (
              <SettingsPanel
                pairingStatus={account.pairingStatus}
                onClose={() => setSettingsOpen(false)}
                updates={<UpdatesSection {...updater} />}
                account={
                  connectionStatus && (
                    <AccountSection
                      connectionStatus={connectionStatus}
                      isFinalizing={isFinalizing}
                      vaultReady={accountConnection.vaultReady}
                      connectionBusy={accountConnection.connectionBusy}
                      connectionFeedback={accountConnection.connectionFeedback}
                      onLogin={accountConnection.requestLogin}
                      onDisconnect={accountConnection.forgetAccountConnection}
                    />
                  )
                }
              />
            )}
            <ContinuityBanners
              selectedHandoffId={recentWork.selectedHandoffId}
              newTaskSelected={recentWork.newTaskSelected}
              isThinking={isThinking}
              onClearSelection={recentWork.clearRecentWorkSelection}
              onCancelNewTask={() => recentWork.setNewTaskSelected(false)}
            />
            <Conversation
              messages={chatMessages}
              chatState={chatState}
              canChat={canChat}
              busyEventId={notices.busyEventId}
              noticeOutcome={notices.noticeOutcome}
              onNoticeAction={notices.applyNoticeAction}
            />
          </ChatView>
        )}
        {view === "history" && (
          <LocalHistoryView
            messages={chatMessages}
            onBack={backToChat}
            onClear={() => conversation.clearLocalHistory(sendInFlight.current)}
          />
        )}
        {view === "unified" && (
          <RecentWorkView
            entries={recentWork.continuityEntries}
            loading={recentWork.continuityLoading}
            feedback={recentWork.continuityFeedback}
            canReadContinuity={canReadContinuity}
            selectedHandoffId={recentWork.selectedHandoffId}
            archiveBusy={recentWork.archiveBusy}
            onBack={backToChat}
            onRefresh={recentWork.refreshRecentWork}
            onStartNew={recentWork.startNewWork}
            onSelect={recentWork.selectRecentWork}
            onArchive={recentWork.archiveRecentWork}
            onClearSelection={recentWork.clearRecentWorkSelection}
          />
        )}
      </section>
      <Composer
        canChat={canChat}
        canSendMedia={canSendMedia}
        fullAgent={fullAgent}
        isThinking={isThinking}
        composerText={conversation.state.composerText}
        onComposerTextChange={(text) => dispatch({ type: "composerTextChanged", text })}
        attachments={conversation.state.attachments}
        attachmentFeedback={conversation.state.attachmentFeedback}
        chatFeedback={conversation.state.chatFeedback}
        onAddFiles={conversation.addFiles}
        onRemoveAttachment={conversation.removeAttachment}
        onSend={sendMessage}
        textAreaRef={textAreaRef}
      />
    </main>
  );
}
