import type { ConnectionStatus } from "./status";

export const SCOPE_AGENT_FULL = "desktop:agent:full";
export const SCOPE_MEDIA_WRITE = "desktop:media:write";
export const SCOPE_CONTINUITY_READ = "desktop:continuity:read";
export const SCOPE_ACTIVITY_READ = "desktop:activity:read";

export interface Capabilities {
  fullAgent: boolean;
  canChat: boolean;
  canSendMedia: boolean;
  canReadContinuity: boolean;
  canReadNotices: boolean;
  isConnected: boolean;
  isFinalizing: boolean;
}

// Derived on every render from the connection status; outside the shell the status stays unknown, so
// every flag is false there.
export function deriveCapabilities(insideShell: boolean, status: ConnectionStatus | null): Capabilities {
  const isConnected = status?.connection === "connected";
  const holds = (scope: string) => isConnected && status !== null && status.scopes.includes(scope);
  const fullAgent = insideShell && holds(SCOPE_AGENT_FULL);
  return {
    fullAgent,
    canChat: fullAgent,
    canSendMedia: fullAgent && holds(SCOPE_MEDIA_WRITE),
    canReadContinuity: insideShell && holds(SCOPE_CONTINUITY_READ),
    canReadNotices: insideShell && holds(SCOPE_ACTIVITY_READ),
    isConnected,
    // Connected with the start-up scope only: the refresh that grants the real scopes is still due.
    isFinalizing: isConnected && !holds(SCOPE_AGENT_FULL),
  };
}
