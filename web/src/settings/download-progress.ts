import { formatSize } from "../composer/attachments";

export interface UpdateProgress {
  downloadedBytes: number;
  // null when the download announced no length.
  totalBytes: number | null;
}

// Nearest whole percent, halves upward, worked in whole numbers: the floating-point quotient lands
// just under a half for some pairs (29 of 200 gives 14.499…) and would round down.
function wholePercent(downloaded: number, total: number): number {
  return Math.min(100, Math.floor((200 * downloaded + total) / (2 * total)));
}

export function formatDownloadProgress(progress: UpdateProgress | null): string {
  if (progress === null) {
    return "Preparando download seguro…";
  }
  const { downloadedBytes, totalBytes } = progress;
  if (totalBytes !== null && totalBytes !== 0) {
    return `${wholePercent(downloadedBytes, totalBytes)}% · ${formatSize(downloadedBytes)} de ${formatSize(totalBytes)}`;
  }
  return `${formatSize(downloadedBytes)} baixados`;
}
