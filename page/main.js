// Placeholder until the control page lands; keeps the resource layout the shell serves.
export const SUPPORTED_PLATFORMS = ['douyin', 'xiaohongshu', 'channels', 'bilibili'];
