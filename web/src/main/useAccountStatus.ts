import { useState } from "react";
import type { ConnectionStatus, PairingStatus, VaultStatus } from "./status";

// The three account snapshots; unknown (null) until their first read answers, and for good outside
// the shell.
export function useAccountStatus() {
  const [vaultStatus, setVaultStatus] = useState<VaultStatus | null>(null);
  const [connectionStatus, setConnectionStatus] = useState<ConnectionStatus | null>(null);
  const [pairingStatus, setPairingStatus] = useState<PairingStatus | null>(null);
  return { vaultStatus, setVaultStatus, connectionStatus, setConnectionStatus, pairingStatus, setPairingStatus };
}
